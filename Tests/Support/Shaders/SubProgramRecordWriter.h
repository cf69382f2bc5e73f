#pragma once
// Writes compiled sub-program records word by word for tests, laid out from
// the record's format table rather than by the engine's reader.

#include <cstdint>
#include <string>
#include <vector>

class SubProgramRecordWriter
{
public:
    SubProgramRecordWriter& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    SubProgramRecordWriter& Bytes(const std::string& bytes, bool pad = true)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        while (pad && m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    SubProgramRecordWriter& String(const std::string& text) { return Word(uint32_t(text.size())).Bytes(text); }

    // Magic, type, the three unread words and the keyword names.
    SubProgramRecordWriter& Header(uint32_t programType, const std::vector<std::string>& keywords = {})
    {
        Word(0x0C02C8A6).Word(programType).Word(0).Word(0).Word(0).Word(uint32_t(keywords.size()));
        for (const std::string& keyword : keywords)
            String(keyword);
        return *this;
    }
    // A parameter of a group: name, type, rows, columns, matrix flag, the
    // unread word, register index.
    SubProgramRecordWriter& Parameter(const std::string& name, uint32_t type, uint32_t rows, uint32_t columns,
                                      bool matrix, uint32_t index)
    {
        return String(name).Word(type).Word(rows).Word(columns).Word(matrix ? 1 : 0).Word(0).Word(index);
    }
    SubProgramRecordWriter& Resource(const std::string& name, uint32_t kind, uint32_t index, uint32_t extra)
    {
        return String(name).Word(kind).Word(index).Word(extra);
    }

    const std::vector<uint8_t>& Get() const { return m_Bytes; }
    const uint8_t* begin() const { return m_Bytes.data(); }
    const uint8_t* end() const { return m_Bytes.data() + m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

/*
 * Builds a Mesh from its JSON description, checking values before they reach the mesh's setters
 * and reporting a bad one through FailDescription with its path in the JSON. The order of the
 * sections matters: the vertex count read first bounds the triangle indices and fixes the length
 * of the per-vertex arrays, and the bind poses must be known before bone weights and bone paths
 * are checked against them. The code relies on FailDescription not returning, since the lines
 * after a failed check use the value as if it had passed.
 */
#include "Tools/GameBuilder/MeshDescription.h"

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <vector>

namespace
{
// Checks the type and an upper limit; a caller that needs an exact length compares the size itself
// afterwards.
const rapidjson::Value& ArrayAt(const rapidjson::Value& value, const std::string& path, size_t most)
{
    if (!value.IsArray())
        FailDescription(path, "expects an array");
    if (value.Size() > most)
        FailDescription(path, "holds more than " + std::to_string(most) + " elements");
    return value;
}

// Demands exactly count numbers, whole or fractional, and narrows them to float. With count 3,
// four elements fail in ArrayAt as too many, and two fail at the size comparison below.
std::vector<float> Numbers(const rapidjson::Value& value, const std::string& path, size_t count)
{
    ArrayAt(value, path, count);
    if (value.Size() != count)
        FailDescription(path, "expects " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
    {
        if (!value[i].IsNumber())
            FailDescription(DescriptionElementPath(path, i), "expects a number");
        out.push_back(float(value[i].GetDouble()));
    }
    return out;
}

// Reads an array of N-number arrays. A missing key gives an empty result, just as an empty array
// does, so callers cannot tell the two apart and decide themselves whether empty is allowed.
template <class T, size_t N>
std::vector<T> Vectors(const rapidjson::Value& json, const char* key, const std::string& path)
{
    std::vector<T> out;
    const rapidjson::Value* value = DescriptionMember(json, key);
    if (value == nullptr)
        return out;
    const std::string at = path + "." + key;
    ArrayAt(*value, at, kMaxMeshVertexCount);
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
    {
        const std::vector<float> n = Numbers((*value)[i], DescriptionElementPath(at, i), N);
        T v;
        // Fills the vector through a pointer to x, so T must hold its N components as consecutive
        // floats starting there.
        for (size_t k = 0; k < N; ++k)
            (&v.x)[k] = n[k];
        out.push_back(v);
    }
    return out;
}
} // namespace

// The keys "name" and "class" are accepted but not read here, and the mesh is not placed in a
// file; both are left to the caller. The path argument is the prefix of the paths in error
// messages.
Object& WriteDescriptionMesh(GameBuilder& builder, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path,
              {"name", "class", "vertices", "normals", "uv", "colors", "triangles", "bindposes", "boneWeights",
               "bonePaths", "rootBonePath", "blendShapes"},
              "a mesh");
    Mesh& mesh = builder.CreateObject<Mesh>();
    const std::vector<Vector3f> vertices = Vectors<Vector3f, 3>(json, "vertices", path);
    // A missing key and an empty array both end here, so count is at least 1 from now on.
    if (vertices.empty())
        FailDescription(path + ".vertices", "a mesh needs vertices");
    const uint32_t count = uint32_t(vertices.size());
    mesh.SetVertices(vertices.data(), count);
    const std::vector<Vector3f> normals = Vectors<Vector3f, 3>(json, "normals", path);
    const std::vector<Vector2f> uv = Vectors<Vector2f, 2>(json, "uv", path);
    // Size 0 means the channel is left out. For a mesh of 24 vertices, 0 or 24 normals pass and 23
    // fail; the setters below are told to take count elements, so a shorter array must not reach
    // them.
    for (const auto& [size, key] : {std::pair{normals.size(), "normals"}, std::pair{uv.size(), "uv"}})
        if (size != 0 && size != count)
            FailDescription(path + "." + key, "expects one element per vertex");
    if (!normals.empty())
        mesh.SetNormals(normals.data(), count);
    if (!uv.empty())
        mesh.SetUv(0, uv.data(), count);
    // Colours as four numbers from 0 to 1 each.
    if (const rapidjson::Value* value = DescriptionMember(json, "colors"))
    {
        const std::string at = path + ".colors";
        // Unlike normals and uv, an empty array is refused here, because the key is present and
        // count is never 0.
        ArrayAt(*value, at, count);
        if (value->Size() != count)
            FailDescription(at, "expects one element per vertex");
        std::vector<ColorRGBAf> colors;
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        {
            const std::vector<float> c = Numbers((*value)[i], DescriptionElementPath(at, i), 4);
            colors.push_back(ColorRGBAf(c[0], c[1], c[2], c[3]));
        }
        mesh.SetColors(colors.data(), count);
    }

    std::vector<uint32_t> triangles;
    if (const rapidjson::Value* value = DescriptionMember(json, "triangles"))
    {
        // The limit is 196608 indices, which is 65536 triangles.
        ArrayAt(*value, path + ".triangles", 3 * 65536);
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        {
            const rapidjson::Value& index = (*value)[i];
            // IsUint refuses negative and fractional numbers before GetUint is called. With 4
            // vertices the indices 0 to 3 pass and 4 fails.
            if (!index.IsUint() || index.GetUint() >= count)
                FailDescription(DescriptionElementPath(path + ".triangles", i), "expects the index of a vertex");
            triangles.push_back(index.GetUint());
        }
    }
    // Also catches a missing key, which leaves the list empty. Six indices pass as two triangles;
    // seven fail.
    if (triangles.empty() || triangles.size() % 3 != 0)
        FailDescription(path + ".triangles", "expects whole triangles");
    mesh.SetIndices(triangles.data(), triangles.size(), 0, kPrimitiveTriangles);

    // Declared outside the block because its size is needed further down. Without "bindposes" it
    // stays empty, so no bone index can be valid and "bonePaths" can only be an empty array.
    std::vector<Matrix4x4f> bindPoses;
    if (const rapidjson::Value* value = DescriptionMember(json, "bindposes"))
    {
        ArrayAt(*value, path + ".bindposes", 1024);
        // The sixteen numbers go to the matrix constructor in the order they are written. The
        // temporary vector behind data() lives until the end of the statement, long enough for the
        // matrix to be built.
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
            bindPoses.push_back(
                Matrix4x4f(Numbers((*value)[i], DescriptionElementPath(path + ".bindposes", i), 16).data()));
        mesh.SetBindposes(bindPoses.data(), bindPoses.size());
    }
    if (const rapidjson::Value* value = DescriptionMember(json, "boneWeights"))
    {
        const std::string at = path + ".boneWeights";
        ArrayAt(*value, at, count);
        if (value->Size() != count)
            FailDescription(at, "expects one element per vertex");
        std::vector<BoneInfluence> weights(count);
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        {
            const std::string element = DescriptionElementPath(at, i);
            const rapidjson::Value& entry = (*value)[i];
            if (!entry.IsObject())
                FailDescription(element, "expects {\"bones\": [4 indices], \"weights\": [4 numbers]}");
            CheckKeys(entry, element, {"bones", "weights"}, "a bone weight");
            const rapidjson::Value* bones = DescriptionMember(entry, "bones");
            const rapidjson::Value* w = DescriptionMember(entry, "weights");
            if (bones == nullptr || w == nullptr)
                FailDescription(element, "expects \"bones\" and \"weights\"");
            // Indices are read as floats by the same helper as the weights, which is why the loop
            // below has to test that they are whole.
            const std::vector<float> b = Numbers(*bones, element + ".bones", 4);
            const std::vector<float> f = Numbers(*w, element + ".weights", 4);
            for (int k = 0; k < 4; ++k)
            {
                // The range is tested first, so the conversion to int runs on a value known to be
                // small. With two bind poses, 0 and 1 pass, 2 is out of range, and 0.5 fails
                // because it truncates to 0. All four indices are checked, so an influence of
                // weight 0 still needs an existing bone.
                if (b[k] < 0 || b[k] >= float(bindPoses.size()) || b[k] != float(int(b[k])))
                    FailDescription(element + ".bones", "expects the indices of bind poses");
                weights[i].boneIndex[k] = int32_t(b[k]);
                weights[i].weight[k] = f[k];
            }
        }
        mesh.SetBoneWeights(weights.data(), count);
    }
    // The bones by their transform paths below the animator, which an
    // optimised hierarchy binds to its avatar's skeleton.
    if (const rapidjson::Value* value = DescriptionMember(json, "bonePaths"))
    {
        const std::string at = path + ".bonePaths";
        ArrayAt(*value, at, 1024);
        // Path i belongs to bind pose i, so the two lists must be equally long.
        if (value->Size() != bindPoses.size())
            FailDescription(at, "expects one path per bind pose");
        // A reference into the mesh: the hashes are written in place and no setter follows.
        dynamic_array<uint32_t>& hashes = mesh.GetBonePathHashes();
        hashes.clear();
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        {
            const rapidjson::Value& bone = (*value)[i];
            if (!bone.IsString())
                FailDescription(DescriptionElementPath(at, i), "expects a transform path");
            // The mesh keeps the checksum and not the text, so a path that differs in a single
            // letter's case gives another hash.
            hashes.push_back(ComputeCRC32(bone.GetString(), bone.GetStringLength()));
        }
    }
    if (const rapidjson::Value* value = DescriptionMember(json, "rootBonePath"))
    {
        if (!value->IsString())
            FailDescription(path + ".rootBonePath", "expects a transform path");
        mesh.SetRootBonePathHash(ComputeCRC32(value->GetString(), value->GetStringLength()));
    }
    if (const rapidjson::Value* value = DescriptionMember(json, "blendShapes"))
    {
        const std::string at = path + ".blendShapes";
        ArrayAt(*value, at, 256);
        // The shapes are gathered in a local copy and handed to the mesh in one swap after the
        // last one has been read.
        BlendShapeData shapes = mesh.GetBlendShapeData();
        for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        {
            const std::string element = DescriptionElementPath(at, i);
            const rapidjson::Value& entry = (*value)[i];
            if (!entry.IsObject())
                FailDescription(element, "expects {\"name\": ..., \"frames\": [...]}");
            CheckKeys(entry, element, {"name", "frames"}, "a blend shape");
            const rapidjson::Value* name = DescriptionMember(entry, "name");
            const rapidjson::Value* frames = DescriptionMember(entry, "frames");
            if (name == nullptr || frames == nullptr)
                FailDescription(element, "expects \"name\" and \"frames\"");
            const std::string shapeName = NameText(*name, element + ".name", "blend shape name");
            ArrayAt(*frames, element + ".frames", 64);
            // Frames of all shapes lie in one list, and a channel refers to its own by first index
            // and count. Starting from an empty list, a shape with two frames gets 0 and 2, and a
            // following shape with three gets 2 and 3.
            const int first = int(shapes.shapes.size());
            // Starts far below usable weights, so the first frame has no practical lower limit,
            // negative weights included. After that weights must rise: 50 then 100 passes, 100
            // then 50 fails.
            float previous = -1e30f;
            for (rapidjson::SizeType f = 0; f < frames->Size(); ++f)
            {
                const std::string framePath = DescriptionElementPath(element + ".frames", f);
                const rapidjson::Value& frame = (*frames)[f];
                CheckKeys(frame, framePath, {"weight", "vertices"}, "a blend-shape frame");
                const rapidjson::Value* weight = DescriptionMember(frame, "weight");
                if (weight == nullptr || !weight->IsNumber() || !(weight->GetDouble() > previous))
                    FailDescription(framePath + ".weight", "expects a weight above the frame before");
                previous = float(weight->GetDouble());
                const std::vector<Vector3f> deltas = Vectors<Vector3f, 3>(frame, "vertices", framePath);
                // A frame without "vertices" yields no deltas and fails here too. Vertices that do
                // not move therefore need a zero delta written out.
                if (deltas.size() != count)
                    FailDescription(framePath + ".vertices", "expects one delta per vertex");
                MeshBlendShape shape;
                // Position deltas are the sole kind a frame can describe, so the two other delta
                // arrays are null. The call adds to the vertex list shared by all frames, while
                // shape describes this frame.
                AppendBlendShapeFrameVertices(deltas.data(), nullptr, nullptr, shapes.vertices, shape, count);
                shapes.shapes.push_back(shape);
                // Pushed together with the shape, so that a frame has the same index in both
                // lists.
                shapes.fullWeights.push_back(previous);
            }
            MeshBlendShapeChannel channel;
            InitBlendShapeChannel(shapeName.c_str(), first, int(frames->Size()), channel);
            shapes.channels.push_back(channel);
        }
        mesh.SwapBlendShapeData(shapes);
    }
    // The description has no key for bounds; they are computed here, once the vertices are in
    // place.
    mesh.RecalculateBounds();
    return mesh;
}

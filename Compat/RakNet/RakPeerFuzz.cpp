// The peer library's frames as a remote peer can send them: the handshake's
// challenge, response, acceptance and refusal, and clear and sealed
// messages, to a connection in each stage, before the network manager sees
// what is posted. Byte 0 picks the stage (low bits) and security (bit 3);
// then frames, each behind a length byte (0: the rest of the input).
#include "Compat/RakNet/RakPeer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    RakNet::RakPeerInterface peer;
    if (data[0] & 8)
        peer.InitializeSecurity();
    peer.SetIncomingPassword("pw", 2);
    peer.StartFuzzConnection(data[0] & 7);
    size_t at = 1;
    while (at < size)
    {
        size_t length = data[at++];
        if (length == 0 || length > size - at)
            length = size - at;
        peer.FeedFuzzFrame(data + at, length);
        RakNet::RakPeerInterface::IsReservedMessage(data + at, length);
        at += length;
        while (RakNet::Packet* p = peer.Receive())
        {
            // A connected clear session posts a peer's messages alone, and
            // none of them may pass for the library's own.
            if ((data[0] & 7) == 3 && RakNet::RakPeerInterface::IsReservedMessage(p->data, p->length))
                __builtin_trap();
            peer.DeallocatePacket(p);
        }
    }
    return 0;
}

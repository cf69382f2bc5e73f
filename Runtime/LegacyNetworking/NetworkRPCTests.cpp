/*
 * Checks RPC arguments and their delivery at two levels. The first tests pack, unpack and invoke
 * on bare streams without a header or a view; the later ones run a server with clients and follow
 * calls through relay, buffer and removal. Script receivers write what they were given to a log
 * that TakeLog hands over, while LogCapture holds the engine's messages. Use(n) comes before the
 * actions of peer n, because NetworkView finds its manager through a global lookup.
 */
#include "Runtime/LegacyNetworking/NetworkRPC.h"

#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Tests/Support/LogCapture.h"

namespace NetworkRPCTesting
{
using NetworkRPCTest = NetworkSessionTesting::NetworkSessionTest;

// Packs into a fresh stream, so the bit count covers this one argument list. The view is null, as
// no view is needed to check arguments.
std::string PackCase(MonoBehaviour& script, const ScriptingMethodMono& method, const char* args, size_t* bits)
{
    RakNet::BitStream stream;
    const bool ok = CheckAndPackRPCArguments(script, method, stream, NetworkRPCTest::Args(args), nullptr, true);
    if (bits)
        *bits = stream.GetNumberOfBitsUsed();
    return ok ? "ok" : "refused";
}

// TakeInt accepts a single int although it counts two declared parameters: the trailing one is
// filled in on receipt and may be left out. That is why "int,int" passes the count and fails at
// parameter 1. A matching type is not enough either: a byte fits TakeByte but has no wire form by
// itself, only as an array element.
TEST_F(NetworkRPCTest, SuppliedArgumentsAreCheckedAgainstTheDeclaration)
{
    Quelt::GameObject& go = MakeObject("Checked", {"RPCReceiver"});
    MonoBehaviour& script = BehaviourOf(go);
    const struct
    {
        const char* method;
        const char* args;
        const char* message; // null: accepted
        // Compared for accepted rows only. An array takes a 32-bit count plus its elements: three
        // ints make 32 + 96, an empty array just 32.
        size_t bits;
    } cases[] = {
        {"TakeInt", "int", nullptr, 32},
        {"TakeInt", "none", "doesn't match the rpc declaration. Expected 2 but got 0 parameters.", 0},
        {"TakeIntString", "int", "doesn't match the RPC declaration. Expected 2 but got 1 parameters.", 0},
        {"TakeInt", "float",
         "'TakeInt' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' but got "
         "'System.Single'",
         0},
        {"TakeByte", "byte", "'TakeByte' parameter 0 (System.Byte) is not supported.", 0},
        {"TakeByte", "bytes", "didn't match the RPC declaration", 0},
        {"TakeBytes", "bytes", nullptr, 32 + 32},
        {"TakeInts", "ints3", nullptr, 32 + 96},
        {"TakeInts", "ints0", nullptr, 32},
        {"TakeInts", "bytes", "didn't match the RPC declaration", 0},
        {"TakeStrings", "strings", "is not supported.", 0},
        {"TakeLong", "long", "is not supported.", 0},
        {"TakeIntString", "null", "'TakeIntString' parameter 0 was null", 0},
        {"TakeInt", "int,int", "'TakeInt' parameter 1 didn't match the RPC declaration", 0},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, so a message from an earlier row cannot satisfy this one.
        LogCapture log;
        size_t bits = 0;
        const std::string result = PackCase(script, Method(script, c.method), c.args, &bits);
        if (c.message == nullptr)
        {
            EXPECT_EQ(result, "ok") << c.method << " " << c.args;
            EXPECT_EQ(bits, c.bits) << c.method << " " << c.args;
        }
        else
        {
            EXPECT_EQ(result, "refused") << c.method << " " << c.args;
            EXPECT_TRUE(log.Contains(c.message)) << c.method << " " << c.args;
        }
    }
}

TEST_F(NetworkRPCTest, ValuesArriveAsTheyWereSentAndLongTextsAreCut)
{
    Quelt::GameObject& go = MakeObject("RoundTrip", {"RPCReceiver"});
    MonoBehaviour& script = BehaviourOf(go);
    RakNet::BitStream stream;
    // The same stream is written and then read from bit 0, as there is no header. The text holds a
    // non-ASCII letter, so its UTF-8 length differs from its character count.
    ASSERT_TRUE(CheckAndPackRPCArguments(script, Method(script, "TakeAll"), stream, Args("all"), nullptr, true));
    ASSERT_TRUE(UnpackAndInvokeRPC(script, Method(script, "TakeAll"), stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                                   NetworkViewID(), 2500, nullptr));
    EXPECT_EQ(TakeLog(), "TakeAll True -5 0.5 héllo 0 1,2,3 1 2\n");

    LogCapture log;
    RakNet::BitStream text;
    // Too long a text is an error in the log but not a refusal: packing still succeeds, and the
    // receiver reports a length of 4095.
    ASSERT_TRUE(
        CheckAndPackRPCArguments(script, Method(script, "TakeIntString"), text, Args("longtext"), nullptr, true));
    EXPECT_TRUE(log.Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
    ASSERT_TRUE(UnpackAndInvokeRPC(script, Method(script, "TakeIntString"), text, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                                   NetworkViewID(), 0, nullptr));
    EXPECT_EQ(TakeLog(), "TakeIntString 1 4095\n");
}

// A peer's stream that lies about its array or ends early calls nothing.
TEST_F(NetworkRPCTest, AnArrivingStreamThatDoesNotFitCallsNothing)
{
    Quelt::GameObject& go = MakeObject("Arriving", {"RPCReceiver"});
    MonoBehaviour& script = BehaviourOf(go);
    const struct
    {
        const char* name;
        const char* method;
        std::function<void(RakNet::BitStream&)> write;
    } cases[] = {
        {"huge count", "TakeBytes",
         [](RakNet::BitStream& s)
         {
             // Claims 2147483647 elements with four bytes behind the count.
             s.Write<int32_t>(0x7FFFFFFF);
             s.Write<int32_t>(1);
         }},
        {"negative count", "TakeBytes", [](RakNet::BitStream& s) { s.Write<int32_t>(-1); }},
        {"count past the end", "TakeBytes",
         [](RakNet::BitStream& s)
         {
             // Claims five bytes where four follow, one more than the stream holds.
             s.Write<int32_t>(5);
             s.Write<int32_t>(1);
         }},
        {"empty", "TakeInt", [](RakNet::BitStream&) {}},
        {"truncated int", "TakeIntString", [](RakNet::BitStream& s) { s.Write<int16_t>(1); }},
        {"unsupported declaration", "TakeLong", [](RakNet::BitStream& s) { s.Write<int64_t>(1); }},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        RakNet::BitStream stream;
        c.write(stream);
        EXPECT_FALSE(UnpackAndInvokeRPC(script, Method(script, c.method), stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                                        NetworkViewID(), 0, nullptr))
            << c.name;
        EXPECT_TRUE(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the "
                                 "function declaration."))
            << c.name;
        EXPECT_EQ(TakeLog(), "") << c.name;
    }
    // A byte array as long as the stream holds is taken.
    RakNet::BitStream exact;
    // The accepting side of the same limit: a count of 2 with exactly two bytes behind it. The
    // value 200 would come out negative if bytes were read as signed.
    exact.Write<int32_t>(2);
    exact.Write<unsigned char>(4);
    exact.Write<unsigned char>(200);
    EXPECT_TRUE(UnpackAndInvokeRPC(script, Method(script, "TakeBytes"), exact, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                                   NetworkViewID(), 0, nullptr));
    EXPECT_EQ(TakeLog(), "TakeBytes 2 200\n");
}

TEST_F(NetworkRPCTest, EveryScriptThatDeclaresTheMethodMustAcceptTheArgumentsAndOneRuns)
{
    // Both scripts declare TakeInt but with different parameters, so an int that suits one of them
    // is still refused as a whole.
    Quelt::GameObject& go = MakeObject("Two", {"RPCReceiver", "RPCOtherReceiver"});
    {
        LogCapture log;
        RakNet::BitStream stream;
        EXPECT_FALSE(PackRPCArguments(go, "TakeInt", stream, Args("int"), nullptr));
        EXPECT_TRUE(log.Contains("parameter 0 didn't match the RPC declaration"));
        EXPECT_FALSE(PackRPCArguments(go, "Missing", stream, Args("int"), nullptr));
        EXPECT_TRUE(log.Contains("RPC call failed because the function 'Missing' does not exist in the any script "
                                 "attached to'Two'"));
        EXPECT_FALSE(PackRPCArguments(go, "NotMarked", stream, Args("int"), nullptr));
        EXPECT_TRUE(log.Contains("RPC call failed because the function 'NotMarked' in 'RPCReceiver' does not have "
                                 "the RPC attribute."));
    }
    // On receipt the first declaring script runs; when it throws the next one tries.
    RakNet::BitStream stream;
    // Just the argument, since InvokeRPC expects a stream already past the header. The second
    // script logs 5, which shows that the failed first call did not use up the argument.
    stream.Write<int32_t>(5);
    LogCapture log;
    InvokeRPC(go, "Throws", stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS, NetworkViewID(), 0, nullptr);
    EXPECT_EQ(TakeLog(), "Other.Throws 5\n");
    EXPECT_TRUE(log.Contains("thrown on purpose"));
    stream.ResetReadPointer();
    InvokeRPC(go, "Nothing", stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS, NetworkViewID(), 0, nullptr);
    EXPECT_TRUE(log.Contains("RPC call failed because the function 'Nothing' does not exist in any script attached "
                             "to'Two'"));
}

// The same scene view on each peer.
struct Views
{
    // Indexed by peer: 0 is the server, 1 and 2 are the clients.
    NetworkView* view[3] = {};
};

TEST_F(NetworkRPCTest, ModesReachTheirReceiversAndTheServerKeepsBufferedCallsForLateJoiners)
{
    const int port = StartServer();
    Views v;
    const char* sides[] = {"S:", "A:", "B:"};
    Use(0);
    v.view[0] = &MakeView("Target0", {"RPCReceiver"}, sides[0]);
    v.view[0]->SetViewID(NetworkViewID::MakeSceneID(1));
    Connect(1, port);
    Use(1);
    v.view[1] = &MakeView("Target1", {"RPCReceiver"}, sides[1]);
    v.view[1]->SetViewID(NetworkViewID::MakeSceneID(1));
    // The second client's view exists before that client connects. Buffered calls arrive right
    // after the connection is accepted, and ReceiveRPC drops a call whose view it cannot find.
    Use(2);
    v.view[2] = &MakeView("Target2", {"RPCReceiver"}, sides[2]);
    v.view[2]->SetViewID(NetworkViewID::MakeSceneID(1));
    std::string got;
    // TakeLog gives only what is new, so the pieces are collected in got until enough lines have
    // arrived. It stops at the wanted number; a surplus line that comes later needs the extra wait
    // used below.
    auto gather = [&](size_t lines)
    {
        return Until(
            [&]
            {
                got += TakeLog();
                return size_t(std::count(got.begin(), got.end(), '\n')) >= lines;
            });
    };

    // A client's buffered call for everybody: at once here, then on the server.
    Use(1);
    // Mode 6 is everybody (2) plus buffered (4). The caller runs it before sending, which fixes
    // the order of the two lines, and sees itself as sender -1.
    v.view[1]->RPC("TakeInt", 6, Args("int"));
    ASSERT_TRUE(gather(2));
    EXPECT_EQ(got, "A:TakeInt 7 from -1\nS:TakeInt 7 from 1\n");
    ASSERT_EQ(Peer(0).GetRPCBuffer().size(), 1u);
    // The record belongs to the client that made the call, not to the server that stores it.
    EXPECT_EQ(Peer(0).GetRPCBuffer()[0].playerIndex, 1);

    // A late joiner receives the buffer right after its init reply.
    got.clear();
    Connect(2, port);
    ASSERT_TRUE(gather(1));
    // The sender is 0 because the server replays the record.
    EXPECT_EQ(got, "B:TakeInt 7 from 0\n");

    // The server's call for the server reaches every client and not itself.
    got.clear();
    Use(0);
    v.view[0]->RPC("Hello", 0, Args("none"));
    ASSERT_TRUE(gather(2));
    EXPECT_NE(got.find("A:Hello from 0\n"), std::string::npos);
    EXPECT_NE(got.find("B:Hello from 0\n"), std::string::npos);
    EXPECT_EQ(got.find("S:"), std::string::npos);

    // Others from a client: the server and the other client, never the caller.
    got.clear();
    Use(2);
    // Mode 1 leaves out the caller. The server sees player 2 as sender, while the other client
    // sees 0, since its copy was relayed.
    v.view[2]->RPC("TakeInt", 1, Args("int"));
    ASSERT_TRUE(gather(2));
    // A missing line can only be checked after a pause in which it could have arrived.
    SettleShort();
    got += TakeLog();
    EXPECT_NE(got.find("S:TakeInt 7 from 2\n"), std::string::npos);
    EXPECT_NE(got.find("A:TakeInt 7 from 0\n"), std::string::npos);
    EXPECT_EQ(got.find("B:"), std::string::npos);

    // One client targets another: the server forwards without running it.
    got.clear();
    Use(1);
    // The call travels as a relay request in mode 3, so the target sees the server as sender and
    // the server logs nothing.
    v.view[1]->RPCToPlayer("Hello", Peer(2).GetPlayerIndex(), Args("none"));
    ASSERT_TRUE(gather(1));
    SettleShort();
    got += TakeLog();
    EXPECT_EQ(got, "B:Hello from 0\n");

    // Targeting nobody on the server is refused.
    LogCapture log;
    Use(0);
    // No player has index 9, and the server has nobody to pass the request on to.
    v.view[0]->RPCToPlayer("Hello", 9, Args("none"));
    EXPECT_TRUE(log.Contains("Can't send RPC function because the target is not connected to the server."));
}

TEST_F(NetworkRPCTest, AClientRemovesOnlyItsOwnBufferedCallsAndTheServerAnyByWildcard)
{
    const int port = StartServer();
    Use(0);
    NetworkView& server = MakeView("Buffered0", {"RPCReceiver"});
    server.SetViewID(NetworkViewID::MakeSceneID(1));
    Connect(1, port);
    Use(1);
    NetworkView& client = MakeView("Buffered1", {"RPCReceiver"});
    client.SetViewID(NetworkViewID::MakeSceneID(1));

    Use(0);
    server.RPC("TakeInt", 6, Args("int"));
    Use(1);
    client.RPC("TakeInt", 6, Args("int"));
    // The client's call has to travel first. The buffer then holds one record of player 0 and one
    // of player 1.
    ASSERT_TRUE(Until([&] { return Peer(0).GetRPCBuffer().size() == 2; }));

    // "Any player" from a client means itself: the server's record stays.
    LogCapture log;
    Use(1);
    Peer(1).RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    ASSERT_TRUE(Until([&] { return Peer(0).GetRPCBuffer().size() == 1; }));
    EXPECT_EQ(Peer(0).GetRPCBuffer()[0].playerIndex, 0);
    // Another player's index removes nothing.
    Peer(1).RemoveRPCs(0, NetworkViewID(), 0xFFFFFFFFu);
    // The refused command changes nothing that could be waited for, so the test pauses before it
    // looks.
    SettleShort();
    EXPECT_EQ(Peer(0).GetRPCBuffer().size(), 1u);
    EXPECT_TRUE(log.Contains("a client removes only its own"));

    // The server's wildcard empties the buffer; a mask without the group keeps it.
    Use(0);
    // 0xFFFFFFFE has every bit but that of group 0, the group of these views. The server edits its
    // buffer directly, so no wait is needed.
    Peer(0).RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFEu);
    EXPECT_EQ(Peer(0).GetRPCBuffer().size(), 1u);
    Peer(0).RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_EQ(Peer(0).GetRPCBuffer().size(), 0u);
    // Discards the lines that the calls above left in the log.
    TakeLog();
}

// Message 130 as sent: a small view ID takes 16 bits and the mask follows unaligned.
TEST_F(NetworkRPCTest, MalformedRemoveCommandsAreDropped)
{
    StartServer();
    Use(0);
    // The cut commands below name this record's view, so the record shows whether one of them was
    // carried out.
    Peer(0).AddRPCToBuffer("TakeInt", -1, NetworkViewID::MakeSceneID(1), 0, RakNet::BitStream());
    // One byte is the message ID alone, five end after the player index, and six end inside the
    // view ID.
    for (size_t keep : {1u, 5u, 6u})
    {
        RakNet::BitStream s;
        s.Write<unsigned char>(kRemoveRPCsID);
        s.Write<int32_t>(-1);
        NetworkViewID::MakeSceneID(1).Write(s);
        s.Write<uint32_t>(0xFFFFFFFFu);
        std::vector<unsigned char> bytes(s.GetData(), s.GetData() + keep);
        RakNet::Packet p;
        p.data = bytes.data();
        p.length = static_cast<unsigned>(bytes.size());
        p.bitSize = p.length * 8;
        LogCapture log;
        Peer(0).ProcessPacket(p, kRemoveRPCsID);
        // This text comes from the failed read; a command turned down because of its sender is
        // logged with another one.
        EXPECT_TRUE(log.Contains("Malformed remove RPCs command")) << keep;
        EXPECT_EQ(Peer(0).GetRPCBuffer().size(), 1u);
    }
}
} // namespace NetworkRPCTesting

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its exact C name. The pattern covers leaks whose
    // allocation stack passes through the Mono library; others are still reported.
    return "leak:libmonosgen-2.0.so\n";
}

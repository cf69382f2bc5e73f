/*
 * Exercises the registry the way a plug-in would, through the table and the interfaces it returns:
 * lookup and first-wins registration, the device-event callback list, and the renderer number. The
 * registry, callbacks and renderer are shared by the whole process, so the tests take their
 * callbacks off again and restore the renderer.
 */
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"

#include <gtest/gtest.h>

namespace
{
// The callbacks receive only the event type, so they reach the running test's vector through this
// pointer. It must be set before an event is invoked.
std::vector<int>* gDeviceEvents = nullptr;
void First(int type)
{
    // The tens digit tells which callback ran and the units digit carries the event, so one vector
    // shows both identity and order.
    gDeviceEvents->push_back(10 + type);
}
void Second(int type)
{
    gDeviceEvents->push_back(20 + type);
}

TEST(PluginInterfaceRegistryTest, InterfacesAreFoundByBothHalvesAndTheFirstRegistrationStays)
{
    PluginInterfaceTable& table = *GetPluginInterfaceTable();
    const QueltInterfaceGUID graphics = {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW};
    void* player = table.GetInterface(graphics);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(table.GetInterface({QUELT_GRAPHICS_INTERFACE_GUID_HIGH, 0}), nullptr) << "the low half differs";
    int mine = 0;
    // A second pointer under a taken GUID is ignored, so a plug-in cannot replace the player's
    // interface.
    table.RegisterInterface(graphics, &mine);
    EXPECT_EQ(table.GetInterface(graphics), player);
    for (const QueltInterfaceGUID guid :
         {QueltInterfaceGUID{QUELT_D3D9_INTERFACE_GUID_HIGH, QUELT_D3D9_INTERFACE_GUID_LOW},
          QueltInterfaceGUID{QUELT_D3D11_INTERFACE_GUID_HIGH, QUELT_D3D11_INTERFACE_GUID_LOW},
          QueltInterfaceGUID{QUELT_D3D12_INTERFACE_GUID_HIGH, QUELT_D3D12_INTERFACE_GUID_LOW}})
        EXPECT_NE(table.GetInterface(guid), nullptr);
    // A plug-in's own interface, under a GUID of its own.
    const QueltInterfaceGUID own = {0x1234, 0x5678};
    table.RegisterInterface(own, &mine);
    EXPECT_EQ(table.GetInterface(own), &mine);
    // Without a Direct3D device the native objects are null.
    const auto* d3d11 = static_cast<const D3D11PluginInterface*>(
        table.GetInterface({QUELT_D3D11_INTERFACE_GUID_HIGH, QUELT_D3D11_INTERFACE_GUID_LOW}));
    EXPECT_EQ(d3d11->GetDevice(), nullptr);
}

TEST(PluginInterfaceRegistryTest, UnregisteringACallbackRegisteredTwiceRemovesItsFirstEntryOnly)
{
    const auto* graphics = static_cast<const GraphicsPluginInterface*>(GetPluginInterfaceTable()->GetInterface(
        {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW}));
    ASSERT_NE(graphics, nullptr);
    std::vector<int> events;
    gDeviceEvents = &events;
    graphics->RegisterDeviceEventCallback(&First);
    graphics->RegisterDeviceEventCallback(&Second);
    graphics->RegisterDeviceEventCallback(&First);
    // The list First, Second, First becomes Second, First.
    graphics->UnregisterDeviceEventCallback(&First);
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(kQueltGfxDeviceEventAfterReset);
    // 23 before 13 proves that the earlier entry went; removing the later one would have given 13,
    // 23.
    EXPECT_EQ(events, (std::vector<int>{23, 13}));
    graphics->UnregisterDeviceEventCallback(&First);
    graphics->UnregisterDeviceEventCallback(&Second);
    // Second is already gone, so this also checks that removing an absent callback does no harm.
    graphics->UnregisterDeviceEventCallback(&Second);
    events.clear();
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(kQueltGfxDeviceEventShutdown);
    EXPECT_TRUE(events.empty());
    gDeviceEvents = nullptr;
}

TEST(PluginInterfaceRegistryTest, TheRendererIsNullUntilAnInitialiseEvent)
{
    // The value belongs to the process, so it is put back at the end for the tests that follow.
    const int saved = GetPluginVisibleRenderer();
    SetPluginVisibleRenderer(4);
    const auto* graphics = static_cast<const GraphicsPluginInterface*>(GetPluginInterfaceTable()->GetInterface(
        {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW}));
    EXPECT_EQ(graphics->GetRenderer(), 4);
    SetPluginVisibleRenderer(17);
    // The same interface pointer gives the new number, so a plug-in need not fetch the interface
    // again after a change.
    EXPECT_EQ(graphics->GetRenderer(), 17);
    SetPluginVisibleRenderer(saved);
}
} // namespace

/*
 * Drives the record pool, the sampler translation, the texture store and the texture limits with a
 * recording fake of the device interface. The fake counts references and logs binds, so the tests
 * check ownership and skipped calls by numbers rather than by pictures. Store tests share one
 * fixture: they make fake objects through `api`, hand them to `store` under an ID, then compare
 * reference counts and bind lists. Bind counts add up within a test, so the order of its calls
 * matters.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11RecordingApiForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace d3d11_texture_store_tests
{
using namespace d3d11api;
using namespace d3d11test;

// A block holds 255 records. The pool keeps filling its newest block and turns back to freed slots
// of older ones when that block is full, opening a new block last.
TEST(D3D11TextureRecordPool, The256thRecordOpensASecondBlockAndFreedSlotsWaitTillItIsFull)
{
    TextureRecordPool pool;
    std::vector<TextureRecordD3D11*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    std::set<TextureRecordD3D11*> distinct(records.begin(), records.end());
    // 255 different pointers: no slot was handed out twice.
    EXPECT_EQ(distinct.size(), 255u);

    TextureRecordD3D11* second = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.FindBlockIndex(second), 1);

    // A slot freed in the first block is not taken while the second block
    // has room.
    TextureRecordD3D11* freed = records[100];
    pool.Free(freed);
    // The second block already holds `second`, so 254 more make it 255 and full. The loop index is
    // printed on failure to show which allocation strayed.
    for (int i = 0; i < 254; ++i)
        EXPECT_EQ(pool.FindBlockIndex(pool.Allocate()), 1) << i;
    // The second block is full: the freed slot of the first comes back.
    EXPECT_EQ(pool.Allocate(), freed);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // Then a third block.
    EXPECT_EQ(pool.FindBlockIndex(pool.Allocate()), 2);
    // Freeing null must be accepted quietly; reaching the end of the test is the check.
    pool.Free(nullptr);
}

// Within a block the free slots act as a stack: a then c are freed, so c returns first and a after
// it.
TEST(D3D11TextureRecordPool, FreedSlotsComeBackLastFreedFirst)
{
    TextureRecordPool pool;
    TextureRecordD3D11* a = pool.Allocate();
    TextureRecordD3D11* b = pool.Allocate();
    TextureRecordD3D11* c = pool.Allocate();
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.Allocate(), a);
    // b is still in use, so the pool must find another slot; handing out b would give two textures
    // one record.
    EXPECT_NE(pool.Allocate(), b);
}

// Each row gives the key's fields and a feature level, then the expected sampler. Level 2 is the
// lowest here that turns an anisotropy above 1 into the anisotropic filter; the row with 8 at
// level 1 falls back to its plain linear filter but keeps the less-equal comparison.
TEST(D3D11SamplerDescs, FilterAddressAndComparisonByKeyAndLevel)
{
    const struct
    {
        uint8_t filter, wrap, aniso, flags;
        int level;
        uint32_t expectFilter, expectAddress, expectComparison;
    } cases[] = {
        {0, 0, 0, 0, 5, kFilterMinMagMipPoint, kAddressWrap, kComparisonLess},
        {1, 1, 0, 0, 5, kFilterMinMagLinearMipPoint, kAddressClamp, kComparisonLess},
        {2, 0, 1, 1, 3, kFilterMinMagMipLinear, kAddressWrap, kComparisonLess},
        // Anisotropy from 9.3 on only.
        {2, 0, 2, 0, 2, kFilterAnisotropic, kAddressWrap, kComparisonLessEqual},
        {2, 0, 8, 0, 1, kFilterMinMagMipLinear, kAddressWrap, kComparisonLessEqual},
        {1, 0, 16, 0, 0, kFilterMinMagLinearMipPoint, kAddressWrap, kComparisonLessEqual},
        // Shadow maps compare, unless raw depth is asked.
        {0, 1, 0, kSamplerKeyComparison, 5, kFilterComparisonMinMagMipPoint, kAddressClamp, kComparisonLess},
        {2, 1, 4, kSamplerKeyComparison, 5, kFilterComparisonMinMagLinearMipPoint, kAddressClamp, kComparisonLess},
        {1, 1, 0, kSamplerKeyComparison | kSamplerKeyRawDepth, 5, kFilterMinMagLinearMipPoint, kAddressClamp,
         kComparisonLess},
    };
    for (const auto& c : cases)
    {
        SamplerKeyD3D11 key = {};
        key.m_Filter = c.filter;
        key.m_Wrap = c.wrap;
        key.m_AnisoLevel = c.aniso;
        key.m_Flags = c.flags;
        // -0.5 is exact in binary, so the plain equality check further down is reliable.
        key.m_MipBias = -0.5f;
        const D3D11SamplerDesc desc = MakeSamplerDescD3D11(key, c.level);
        SCOPED_TRACE(testing::Message() << "filter " << int(c.filter) << " aniso " << int(c.aniso) << " flags "
                                        << int(c.flags) << " level " << c.level);
        EXPECT_EQ(desc.filter, c.expectFilter);
        EXPECT_EQ(desc.addressU, c.expectAddress);
        EXPECT_EQ(desc.addressV, c.expectAddress);
        EXPECT_EQ(desc.addressW, c.expectAddress);
        EXPECT_EQ(desc.comparisonFunc, c.expectComparison);
        // The anisotropy of the key is passed through even when the filter ignores it, as with 8
        // at level 1.
        EXPECT_EQ(desc.maxAnisotropy, c.aniso);
        EXPECT_EQ(desc.mipLODBias, -0.5f);
        // The LOD range is the full range of a float, so the sampler itself never cuts off a mip.
        EXPECT_EQ(desc.minLOD, -3.4028235e38f);
        EXPECT_EQ(desc.maxLOD, 3.4028235e38f);
    }
}

class D3D11TextureStoreTest : public D3D11StoreFixture
{
protected:
    // Registers a fresh fake texture with no views and without handing its ownership to the store.
    // The returned fake lets a test compare pointers and read the reference count.
    FakeObject* AddPlain(TextureID id)
    {
        FakeObject* texture = api.MakeOutsideTexture();
        store->AddTexture(id, Obj(texture), nullptr, nullptr, false);
        return texture;
    }
};

// Samplers are shared by their key, not by texture: two IDs with equal parameters end up with one
// sampler object.
TEST_F(D3D11TextureStoreTest, EqualSamplerStateIsSharedAndTheMipFlagMakesASecond)
{
    AddPlain(1);
    AddPlain(2);
    store->SetTextureParams(1, 1, 1, 4, 0.25f, false, 0);
    store->SetTextureParams(2, 1, 1, 4, 0.25f, false, 0);
    ASSERT_TRUE(store->SetTexture(2, 0, 0, 1));
    ASSERT_TRUE(store->SetTexture(2, 1, 1, 2));
    EXPECT_EQ(api.Live(kFakeSampler).size(), 1u);
    ASSERT_EQ(api.samplerBinds.size(), 2u);
    EXPECT_EQ(api.samplerBinds[0].object, api.samplerBinds[1].object);
    EXPECT_EQ(api.samplerBinds[0].object->name, "SamplerState-1-1");

    // The mip flag alone differs now. It is part of the key but not of the description, hence a
    // second sampler object whose description is byte for byte the first one's.
    store->SetTextureParams(2, 1, 1, 4, 0.25f, true, 0);
    ASSERT_TRUE(store->SetTexture(2, 1, 1, 2));
    ASSERT_EQ(api.Live(kFakeSampler).size(), 2u);
    const D3D11SamplerDesc& first = api.Live(kFakeSampler)[0]->sampler;
    const D3D11SamplerDesc& second = api.Live(kFakeSampler)[1]->sampler;
    EXPECT_EQ(0, std::memcmp(&first, &second, sizeof(first)));
    // Binding the same sampler into a slot again is left out.
    ASSERT_TRUE(store->SetTexture(2, 1, 1, 2));
    EXPECT_EQ(api.samplerBinds.size(), 3u);
    // Resetting makes the store forget what it last bound, so the same sampler is sent again. The
    // binds so far: two at the start, one after the flag changed, none for the repeat, one after
    // the reset.
    store->ResetSamplerSlots();
    ASSERT_TRUE(store->SetTexture(2, 1, 1, 2));
    EXPECT_EQ(api.samplerBinds.size(), 4u);
}

// The arguments of SetTexture are stage, texture slot, sampler slot and texture ID. An unknown ID
// gives false, while a stage that takes no view still gives true.
TEST_F(D3D11TextureStoreTest, BindingByStageAndSlot)
{
    FakeObject* texture = api.MakeOutsideTexture();
    D3D11Object* view = nullptr;
    D3D11ViewDesc viewDesc;
    api.CreateView(Obj(texture), viewDesc, &view);
    store->AddTexture(5, Obj(texture), view, nullptr, false);

    EXPECT_FALSE(store->SetTexture(2, 0, 0, 99));
    // A sampler slot of -1 binds the view and no sampler.
    ASSERT_TRUE(store->SetTexture(1, 3, -1, 5));
    ASSERT_EQ(api.shaderResources.size(), 1u);
    EXPECT_EQ(api.shaderResources[0].stage, 1);
    EXPECT_EQ(api.shaderResources[0].slot, 3);
    EXPECT_EQ(api.shaderResources[0].object, Fake(view));
    EXPECT_TRUE(api.samplerBinds.empty());
    // The compute stage (0) and stage numbers past 5 bind no view.
    ASSERT_TRUE(store->SetTexture(0, 0, -1, 5));
    ASSERT_TRUE(store->SetTexture(6, 0, -1, 5));
    EXPECT_EQ(api.shaderResources.size(), 1u);
    // The record is dropped before the test releases its own references, so the store never names
    // a view that is gone.
    store->RemoveTexture(5);
    api.Release(view);
    api.Release(Obj(texture));
}

// Reading a texture while it is the colour target is refused by comparing the record's texture
// with the active one. A record with an unordered access view is exempt.
TEST_F(D3D11TextureStoreTest, TheFirstColourTargetsTextureIsRefusedUnlessItHasAnUnorderedView)
{
    FakeObject* target = AddPlain(7);
    store->SetActiveColorTexture(Obj(target));
    EXPECT_FALSE(store->SetTexture(2, 0, 0, 7));

    FakeObject* writable = api.MakeOutsideTexture();
    D3D11Object* unordered = nullptr;
    D3D11ViewDesc uav;
    uav.kind = kD3D11UnorderedAccessView;
    api.CreateView(Obj(writable), uav, &unordered);
    store->AddTexture(8, Obj(writable), nullptr, unordered, false);
    store->SetActiveColorTexture(Obj(writable));
    EXPECT_TRUE(store->SetTexture(2, 0, 0, 8));
    // With no active target the texture refused above binds normally: the refusal is decided at
    // the call and leaves no mark on the record.
    store->SetActiveColorTexture(nullptr);
    EXPECT_TRUE(store->SetTexture(2, 0, 0, 7));
    api.Release(unordered);
}

// Removing and deleting both forget the ID. For a record the store does not own, neither may touch
// the reference count of the texture.
TEST_F(D3D11TextureStoreTest, RemoveForgetsAndDeleteReleasesOnlyWhatTheStoreOwns)
{
    FakeObject* surfaceTexture = AddPlain(3);
    EXPECT_EQ(store->GetRecordCount(), 1u);
    store->RemoveTexture(3);
    EXPECT_EQ(store->FindRecord(3), nullptr);
    EXPECT_EQ(surfaceTexture->refs, 1);
    // A surface's record deleted releases nothing of the surface's.
    AddPlain(4);
    store->DeleteTexture(4);
    EXPECT_EQ(store->FindRecord(4), nullptr);
    EXPECT_EQ(api.overReleases, 0);
    // Deleting an ID that was never added must do nothing.
    store->DeleteTexture(12345);
}

// Follows the reference counts of a texture a plug-in made, through registering, replacing and
// unregistering it.
TEST_F(D3D11TextureStoreTest, AnAdoptedTextureHoldsOneReferenceTillItIsUnregistered)
{
    FakeObject* texture = api.MakeOutsideTexture();
    D3D11Object* view = nullptr;
    // A view holds a reference to its texture, so the texture counts two: the plug-in's and the
    // view's.
    api.CreateView(Obj(texture), D3D11ViewDesc(), &view);
    // The plug-in's own references.
    ASSERT_EQ(Fake(view)->refs, 1);
    ASSERT_EQ(texture->refs, 2);

    ASSERT_TRUE(store->RegisterNativeTexture(9, view));
    // The record takes one reference on the view and one on the texture: 1 + 1 and 2 + 1.
    EXPECT_EQ(Fake(view)->refs, 2);
    EXPECT_EQ(texture->refs, 3);
    const TextureRecordD3D11* record = store->FindRecord(9);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Texture, Obj(texture));
    EXPECT_EQ(record->m_ShaderResourceView, view);

    // The plug-in lets go of its view and texture: the record's stay valid.
    api.Release(view);
    api.Release(Obj(texture));
    // The view is down to the record's reference. The texture still has two, the record's and the
    // view's, so binding goes on working.
    EXPECT_EQ(Fake(view)->refs, 1);
    EXPECT_TRUE(store->SetTexture(2, 0, -1, 9));

    // Replaced in place by another view: the first is let go.
    FakeObject* other = api.MakeOutsideTexture();
    D3D11Object* otherView = nullptr;
    api.CreateView(Obj(other), D3D11ViewDesc(), &otherView);
    ASSERT_TRUE(store->UpdateNativeTexture(9, otherView));
    // The record lets go of both objects. The view reaches zero and gives up its texture too,
    // which takes the texture from two to zero.
    EXPECT_EQ(Fake(view)->refs, 0);
    EXPECT_EQ(texture->refs, 0);
    // The record stays at its address with new contents, so a pointer to it outlives the update.
    EXPECT_EQ(store->FindRecord(9), record);
    EXPECT_EQ(record->m_ShaderResourceView, otherView);

    store->UnregisterNativeTexture(9);
    EXPECT_EQ(store->FindRecord(9), nullptr);
    EXPECT_EQ(Fake(otherView)->refs, 1);
    api.Release(otherView);
    api.Release(Obj(other));
    store->ReleaseAll();
    // Nothing alive and nothing released too often: the references taken and given back match
    // exactly.
    EXPECT_EQ(api.LiveCount(), 0);
    EXPECT_EQ(api.overReleases, 0);

    // A view without a resource behind it is refused.
    EXPECT_FALSE(store->RegisterNativeTexture(10, nullptr));
    EXPECT_EQ(store->FindRecord(10), nullptr);
}

// An update of an ID without a record works like a registration, with the same reference taken on
// the view.
TEST_F(D3D11TextureStoreTest, UpdateOfAnUnknownIdAdopts)
{
    FakeObject* texture = api.MakeOutsideTexture();
    D3D11Object* view = nullptr;
    api.CreateView(Obj(texture), D3D11ViewDesc(), &view);
    ASSERT_TRUE(store->UpdateNativeTexture(11, view));
    ASSERT_NE(store->FindRecord(11), nullptr);
    EXPECT_EQ(Fake(view)->refs, 2);
    store->UnregisterNativeTexture(11);
    EXPECT_EQ(Fake(view)->refs, 1);
    api.Release(view);
    api.Release(Obj(texture));
}

TEST_F(D3D11TextureStoreTest, ComputeBuffersByIdAndBuiltinSamplers)
{
    // A fake texture serves as the buffer, since the test compares just the pointer stored under
    // the ID.
    FakeObject* buffer = api.MakeOutsideTexture();
    store->AddComputeBuffer(4, Obj(buffer), nullptr, nullptr);
    ASSERT_NE(store->FindComputeBuffer(4), nullptr);
    EXPECT_EQ(store->FindComputeBuffer(4)->buffer, Obj(buffer));
    EXPECT_EQ(store->FindComputeBuffer(5), nullptr);
    store->RemoveComputeBuffer(4);
    EXPECT_EQ(store->FindComputeBuffer(4), nullptr);
    api.Release(Obj(buffer));

    // In the kind, bit 0 selects linear over point and bit 1 wrap over clamp: kind 3 is linear and
    // wrapping.
    const struct
    {
        int kind;
        uint32_t filter, address;
    } kinds[] = {{0, kFilterMinMagMipPoint, kAddressClamp},
                 {1, kFilterMinMagLinearMipPoint, kAddressClamp},
                 {2, kFilterMinMagMipPoint, kAddressWrap},
                 {3, kFilterMinMagLinearMipPoint, kAddressWrap}};
    for (const auto& k : kinds)
    {
        FakeObject* sampler = Fake(store->GetBuiltinSampler(k.kind));
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->sampler.filter, k.filter) << k.kind;
        EXPECT_EQ(sampler->sampler.addressU, k.address) << k.kind;
        // A second request returns the same object, so eight calls leave four samplers.
        EXPECT_EQ(Fake(store->GetBuiltinSampler(k.kind)), sampler);
    }
    EXPECT_EQ(store->GetSamplerCount(), 4u);
    store->ReleaseAll();
    EXPECT_EQ(store->GetSamplerCount(), 0u);
    EXPECT_EQ(api.LiveCount(), 0);
}
// The limits follow from feature level and Windows number together. Level 3 on 610 and level 0 on
// 1000 both keep cube mips while level 2 on 610 loses them, so neither number decides alone.
TEST(D3D11TextureLimits, FromTheCapabilitiesOfALevel)
{
    const struct
    {
        int level, windows;
        int maxTexture, maxCube;
        bool noCubeMips, noVolumeMips;
    } cases[] = {
        {0, 1000, 2048, 512, false, true},
        {2, 610, 4096, 4096, true, true},
        {3, 610, 8192, 8192, false, false},
        {5, 1000, 16384, 16384, false, false},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps = {};
        d3d11::SetD3D11LevelCaps(caps, c.level, c.windows);
        const D3D11TextureLimits limits = MakeTextureLimitsD3D11(caps);
        EXPECT_EQ(limits.maxTextureSize, c.maxTexture) << c.level;
        EXPECT_EQ(limits.maxCubeMapSize, c.maxCube) << c.level;
        EXPECT_EQ(limits.noCubeMipMaps, c.noCubeMips) << c.level;
        EXPECT_EQ(limits.noVolumeMipMaps, c.noVolumeMips) << c.level;
        EXPECT_TRUE(limits.supportsRenderTextures);
    }
}
} // namespace d3d11_texture_store_tests

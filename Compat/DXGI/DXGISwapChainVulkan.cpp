/*
 * Shows Direct3D 12 back buffers in an X window through a Vulkan swap chain. The application draws
 * into three images made here and wrapped as vkd3d resources; Present1 waits for the sync
 * interval, acquires a window image, blits the current buffer into it and presents it on the
 * application's own queue. Every submission is waited for, so one command buffer, one fence and
 * one pair of semaphores serve all frames. The buffers and the window's images are separate sets:
 * a changed window size replaces only the latter, while ResizeBuffers replaces both.
 */
#include "Compat/DXGI/DXGISwapChainVulkan.h"

#include "Compat/DXGI/DXGIInterfaces.h"
#include "Compat/DXGI/DXGILayoutFacts.h"
#include "Compat/DXGI/DXGIXlibSurface.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

const IID IID_IDXGISwapChain3 = {0x94d99bdb, 0xf1f8, 0x4ab0, {0xb2, 0x36, 0x7d, 0xa0, 0x17, 0x0e, 0xda, 0xb1}};

namespace
{
// Fixed, not a default: creation takes no other BufferCount, and ResizeBuffers takes only this or
// 0.
constexpr UINT kDxgiSwapChainBuffers = 3;

// Holds a reference to the queue and one to its device for its whole life. The Vulkan instance,
// device and queue are borrowed from vkd3d; the surface, swap chain, images, memory and sync
// objects are its own.
class DxgiVulkanSwapChain final : public IDXGISwapChain3
{
public:
    HRESULT Init(ID3D12CommandQueue* queue, void* display, unsigned long window, const DXGI_SWAP_CHAIN_DESC1& desc);
    ~DxgiVulkanSwapChain();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return QueryOwnInterface<IDXGISwapChain3>(this, iid, out, {&IID_IDXGISwapChain3});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_References is gone after the delete.
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS*) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // The slots are null after a ResizeBuffers that failed, so this also covers a chain
        // without buffers.
        if (index >= kDxgiSwapChainBuffers || m_Buffers[index] == nullptr)
            return DXGI_ERROR_INVALID_CALL_VK;
        // The reference this adds is the caller's and has to be released before ResizeBuffers,
        // which destroys the image behind the resource whoever still holds it.
        return m_Buffers[index]->QueryInterface(iid, out);
    }
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return m_Index; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_Desc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override
    {
        // A window of the X server: full screen is the window manager's.
        m_Fullscreen = fullscreen;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) override
    {
        if (fullscreen != nullptr)
            *fullscreen = m_Fullscreen;
        if (output != nullptr)
            *output = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) override
    {
        if (mode == nullptr)
            return DXGI_ERROR_INVALID_CALL_VK;
        // In full screen the window's size is not this chain's to change, so the request succeeds
        // without effect.
        if (m_Fullscreen)
            return S_OK;
        uint32_t width = 0, height = 0;
        if (!GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height))
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        // A zero side keeps the window's present one: a mode of 1280 x 0 on an 800 x 600 window
        // asks for 1280 x 600.
        const uint32_t wantWidth = mode->Width != 0 ? mode->Width : width;
        const uint32_t wantHeight = mode->Height != 0 ? mode->Height : height;
        if (wantWidth != width || wantHeight != height)
            ResizeDxgiXlibWindow(m_Display, m_Window, wantWidth, wantHeight);
        return S_OK;
    }

private:
    bool MakeVulkanSwapChain(uint32_t width, uint32_t height);
    void DestroyVulkanSwapChain();
    bool MakeBuffers(uint32_t width, uint32_t height);
    void DestroyBuffers();
    // One recording on the device's queue, waited for.
    bool SubmitAndWait(VkSemaphore wait, VkSemaphore signal, bool present, uint32_t image);
    void WaitIdle();
    // Sync interval N: no sooner than N refresh periods after the last
    // synced present, as a real chain waits for the vertical blanks (the
    // Vulkan chain's FIFO mode is no clock: on Xvfb it never blocks).
    void WaitForSyncInterval(UINT syncInterval);

    // Starts at 1, the creator's reference, which passes to the caller or is released when Init
    // fails.
    std::atomic<ULONG> m_References{1};
    ID3D12CommandQueue* m_Queue = nullptr;
    ID3D12Device* m_Device = nullptr;
    VkInstance m_Instance = VK_NULL_HANDLE;
    VkPhysicalDevice m_Physical = VK_NULL_HANDLE;
    VkDevice m_Vk = VK_NULL_HANDLE;
    uint32_t m_Family = 0;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    VkSwapchainKHR m_SwapChain = VK_NULL_HANDLE;
    VkFormat m_SwapFormat = VK_FORMAT_UNDEFINED;
    // The size of the window's images, which may differ from m_Desc's buffer size; the blit in
    // Present1 scales from one to the other.
    VkExtent2D m_Extent = {0, 0};
    std::vector<VkImage> m_SwapImages;
    VkImage m_Images[kDxgiSwapChainBuffers] = {};
    VkDeviceMemory m_Memory[kDxgiSwapChainBuffers] = {};
    ID3D12Resource* m_Buffers[kDxgiSwapChainBuffers] = {};
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_Commands = VK_NULL_HANDLE;
    VkSemaphore m_Acquired = VK_NULL_HANDLE;
    VkSemaphore m_Copied = VK_NULL_HANDLE;
    VkFence m_Done = VK_NULL_HANDLE;
    DXGI_SWAP_CHAIN_DESC1 m_Desc = {};
    // The buffer the next present shows, and so the one the application must draw into now.
    UINT m_Index = 0;
    BOOL m_Fullscreen = FALSE;
    // Set once the surface is lost or the chain cannot be made again. Present1 then refuses at
    // once, until a ResizeBuffers succeeds.
    bool m_Lost = false;
    double m_RefreshPeriod = 1.0 / 60.0;
    // Whether m_LastSync holds a beat to count from; false before the first synced present and
    // after an unsynced one.
    bool m_Synced = false;
    std::chrono::steady_clock::time_point m_LastSync;
};

// The buffers' formats a chain takes: red first or blue first.
bool IsChainFormat(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

// Covers the single mip level and layer of a color image. Ownership stays with one queue family,
// since drawing, copying and presenting share a queue.
VkImageMemoryBarrier ImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags fromAccess,
                                  VkAccessFlags toAccess)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = fromAccess;
    barrier.dstAccessMask = toAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

// May return at any step and leave the rest null: the caller then releases the chain, and the
// destructor frees just what was made.
HRESULT DxgiVulkanSwapChain::Init(ID3D12CommandQueue* queue, void* display, unsigned long window,
                                  const DXGI_SWAP_CHAIN_DESC1& desc)
{
    m_Queue = queue;
    // Taken before anything can fail, because the destructor releases m_Queue whenever it is set.
    m_Queue->AddRef();
    if (FAILED(queue->GetDevice(IidOf<ID3D12Device>(), reinterpret_cast<void**>(&m_Device))) || m_Device == nullptr)
        return E_FAIL;
    // These handles belong to the vkd3d device and are valid only as long as it lives, which the
    // m_Device reference ensures.
    m_Instance = vkd3d_instance_get_vk_instance(vkd3d_instance_from_device(m_Device));
    m_Physical = vkd3d_get_vk_physical_device(m_Device);
    m_Vk = vkd3d_get_vk_device(m_Device);
    m_Family = vkd3d_get_vk_queue_family_index(queue);
    m_Display = display;
    m_Window = window;
    m_Desc = desc;
    m_RefreshPeriod = GetDxgiRefreshPeriodOfLayout();
    m_Surface = CreateDxgiXlibSurface(m_Instance, display, window);
    if (m_Surface == VK_NULL_HANDLE)
        return E_FAIL;
    VkBool32 supported = VK_FALSE;
    // Presents go through the application's queue, so its very family must be able to present to
    // this window.
    if (vkGetPhysicalDeviceSurfaceSupportKHR(m_Physical, m_Family, m_Surface, &supported) != VK_SUCCESS ||
        supported == VK_FALSE)
        return E_FAIL;
    VkCommandPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets vkBeginCommandBuffer reset the one command buffer implicitly; without this flag it
    // could not be recorded a second time.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = m_Family;
    if (vkCreateCommandPool(m_Vk, &pool, nullptr, &m_Pool) != VK_SUCCESS)
        return E_FAIL;
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = m_Pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkSemaphoreCreateInfo semaphore = {};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fence = {};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // The fence is made unsignaled, as vkQueueSubmit requires; SubmitAndWait resets it after each
    // use.
    if (vkAllocateCommandBuffers(m_Vk, &allocate, &m_Commands) != VK_SUCCESS ||
        vkCreateSemaphore(m_Vk, &semaphore, nullptr, &m_Acquired) != VK_SUCCESS ||
        vkCreateSemaphore(m_Vk, &semaphore, nullptr, &m_Copied) != VK_SUCCESS ||
        vkCreateFence(m_Vk, &fence, nullptr, &m_Done) != VK_SUCCESS)
        return E_FAIL;
    // Comes last because MakeBuffers already records and submits with the command buffer and fence
    // made above.
    if (!MakeVulkanSwapChain(desc.Width, desc.Height) || !MakeBuffers(desc.Width, desc.Height))
        return E_FAIL;
    return S_OK;
}

DxgiVulkanSwapChain::~DxgiVulkanSwapChain()
{
    // Null when Init could not get the device; then there is only the queue reference to give
    // back.
    if (m_Vk != VK_NULL_HANDLE)
    {
        // The queue may still be running the application's own work on the buffers, which
        // SubmitAndWait never waited for after their last drawing.
        WaitIdle();
        DestroyBuffers();
        DestroyVulkanSwapChain();
        if (m_Done != VK_NULL_HANDLE)
            vkDestroyFence(m_Vk, m_Done, nullptr);
        if (m_Copied != VK_NULL_HANDLE)
            vkDestroySemaphore(m_Vk, m_Copied, nullptr);
        if (m_Acquired != VK_NULL_HANDLE)
            vkDestroySemaphore(m_Vk, m_Acquired, nullptr);
        if (m_Pool != VK_NULL_HANDLE)
            vkDestroyCommandPool(m_Vk, m_Pool, nullptr);
    }
    // A surface may be destroyed only after the swap chain made on it.
    if (m_Surface != VK_NULL_HANDLE)
        vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    // Released after all Vulkan calls, since this may be the last reference keeping the Vulkan
    // device and instance alive.
    if (m_Device != nullptr)
        m_Device->Release();
    if (m_Queue != nullptr)
        m_Queue->Release();
}

// Takes the Vulkan queue from vkd3d for the wait, as Vulkan allows only one thread at a time on a
// queue. It must be given back, or the device's later submissions would block.
void DxgiVulkanSwapChain::WaitIdle()
{
    VkQueue queue = vkd3d_acquire_vk_queue(m_Queue);
    vkQueueWaitIdle(queue);
    vkd3d_release_vk_queue(m_Queue);
}

// Makes the window's images, replacing an existing chain. The caller must have the queue idle when
// there is one, since the old images are destroyed here. On failure no chain is left, which
// Present1 answers as a removed device.
bool DxgiVulkanSwapChain::MakeVulkanSwapChain(uint32_t width, uint32_t height)
{
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_Physical, m_Surface, &caps) != VK_SUCCESS)
        return false;
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Physical, m_Surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Physical, m_Surface, &count, formats.data());
    if (formats.empty())
        return false;
    // The buffers' bytes as they are: a plain 8-bit format, blue first or red.
    VkSurfaceFormatKHR chosen = formats[0];
    // The surface's first format stands in when neither of these two is offered; the blit converts
    // to whatever was chosen.
    for (const VkSurfaceFormatKHR& format : formats)
        if (format.format == VK_FORMAT_B8G8R8A8_UNORM || format.format == VK_FORMAT_R8G8B8A8_UNORM)
        {
            chosen = format;
            break;
        }
    VkExtent2D extent = caps.currentExtent;
    // This value means that the surface has no size of its own and takes that of the swap chain;
    // otherwise the window's size wins over the one asked for.
    if (extent.width == 0xFFFFFFFFu)
        extent = {width, height};
    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_Surface;
    // At least two images, within the surface's limits, where a maximum of 0 means none. Limits of
    // 1 to 0 give 2, 3 to 8 give 3, and 1 to 1 give 1.
    info.minImageCount = caps.minImageCount > 2 ? caps.minImageCount : 2;
    if (caps.maxImageCount != 0 && info.minImageCount > caps.maxImageCount)
        info.minImageCount = caps.maxImageCount;
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // The images are only blitted into, never drawn to, so no other usage is asked of the surface.
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Opaque if offered, else the lowest mode offered: x & -x keeps only the lowest set bit, so
    // 1010 in binary gives 0010.
    info.compositeAlpha =
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    // Null the first time. Naming the old chain lets the driver hand the surface over while that
    // chain still exists.
    info.oldSwapchain = m_SwapChain;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(m_Vk, &info, nullptr, &made);
    // Only now, because the create call above still named the old chain. It goes on failure too,
    // since a chain passed as oldSwapchain is retired either way.
    DestroyVulkanSwapChain();
    if (result != VK_SUCCESS)
        return false;
    m_SwapChain = made;
    m_SwapFormat = chosen.format;
    m_Extent = extent;
    // Asked again because the driver may make more images than minImageCount.
    vkGetSwapchainImagesKHR(m_Vk, m_SwapChain, &count, nullptr);
    m_SwapImages.resize(count);
    vkGetSwapchainImagesKHR(m_Vk, m_SwapChain, &count, m_SwapImages.data());
    return true;
}

void DxgiVulkanSwapChain::DestroyVulkanSwapChain()
{
    if (m_SwapChain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_Vk, m_SwapChain, nullptr);
    m_SwapChain = VK_NULL_HANDLE;
    m_SwapImages.clear();
}

// Makes the images the application draws into, in m_Desc.Format, so that field must be set before.
// On failure the images made so far stay in their slots for DestroyBuffers.
bool DxgiVulkanSwapChain::MakeBuffers(uint32_t width, uint32_t height)
{
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(m_Physical, &memory);
    for (UINT i = 0; i < kDxgiSwapChainBuffers; ++i)
    {
        VkImageCreateInfo image = {};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        // Viewed as its format or that format's sRGB form; the present's blit
        // to the window's image puts each channel where that image keeps it.
        const bool blueFirst = m_Desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM;
        // Needed for views in the sRGB form, a different format from the one the image is made
        // with.
        image.flags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = blueFirst ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
        image.extent = {width, height, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkCreateImage(m_Vk, &image, nullptr, &m_Images[i]) != VK_SUCCESS)
            return false;
        VkMemoryRequirements needs;
        vkGetImageMemoryRequirements(m_Vk, m_Images[i], &needs);
        uint32_t type = UINT32_MAX;
        // Takes the first type that the image allows and that is device-local. With allowed bits
        // 0110 in binary and types 1 and 2 both device-local, it is type 1.
        for (uint32_t t = 0; t < memory.memoryTypeCount && type == UINT32_MAX; ++t)
            if ((needs.memoryTypeBits & (1u << t)) != 0 &&
                (memory.memoryTypes[t].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0)
                type = t;
        if (type == UINT32_MAX)
            return false;
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = needs.size;
        allocate.memoryTypeIndex = type;
        if (vkAllocateMemory(m_Vk, &allocate, nullptr, &m_Memory[i]) != VK_SUCCESS ||
            vkBindImageMemory(m_Vk, m_Images[i], m_Memory[i], 0) != VK_SUCCESS)
            return false;
        struct vkd3d_image_resource_create_info wrap;
        std::memset(&wrap, 0, sizeof(wrap));
        wrap.type = VKD3D_STRUCTURE_TYPE_IMAGE_RESOURCE_CREATE_INFO;
        wrap.vk_image = m_Images[i];
        wrap.desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        wrap.desc.Width = width;
        wrap.desc.Height = height;
        wrap.desc.DepthOrArraySize = 1;
        wrap.desc.MipLevels = 1;
        // Typeless, so that the application may make either plain or sRGB render target views of
        // the buffer.
        wrap.desc.Format = blueFirst ? DXGI_FORMAT_B8G8R8A8_TYPELESS : DXGI_FORMAT_R8G8B8A8_TYPELESS;
        wrap.desc.SampleDesc.Count = 1;
        wrap.desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        // The present state is the presentation layout, as a swap chain's.
        wrap.flags = VKD3D_RESOURCE_PRESENT_STATE_TRANSITION;
        wrap.present_state = D3D12_RESOURCE_STATE_PRESENT;
        if (FAILED(vkd3d_create_image_resource(m_Device, &wrap, &m_Buffers[i])))
            return false;
    }
    // Into the presentation layout, where the device expects them first.
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(m_Commands, &begin);
    VkImageMemoryBarrier barriers[kDxgiSwapChainBuffers];
    // Starting from the undefined layout drops the contents, which a new image does not have
    // anyway.
    for (UINT i = 0; i < kDxgiSwapChainBuffers; ++i)
        barriers[i] = ImageBarrier(m_Images[i], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0);
    vkCmdPipelineBarrier(m_Commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, kDxgiSwapChainBuffers, barriers);
    vkEndCommandBuffer(m_Commands);
    // New buffers start the rotation again at 0, after a resize as well.
    m_Index = 0;
    return SubmitAndWait(VK_NULL_HANDLE, VK_NULL_HANDLE, false, 0);
}

void DxgiVulkanSwapChain::DestroyBuffers()
{
    // Null checks and clearing make this fit for a half-made set and for a second call. The caller
    // has made the queue idle first.
    for (UINT i = 0; i < kDxgiSwapChainBuffers; ++i)
    {
        // The wrapper leaves the image to us.
        if (m_Buffers[i] != nullptr)
            m_Buffers[i]->Release();
        // The image goes before the memory it is bound to, and after the resource that wraps it.
        if (m_Images[i] != VK_NULL_HANDLE)
            vkDestroyImage(m_Vk, m_Images[i], nullptr);
        if (m_Memory[i] != VK_NULL_HANDLE)
            vkFreeMemory(m_Vk, m_Memory[i], nullptr);
        m_Buffers[i] = nullptr;
        m_Images[i] = VK_NULL_HANDLE;
        m_Memory[i] = VK_NULL_HANDLE;
    }
}

// Submits what m_Commands holds, already ended, and returns once it has run, so the command buffer
// can be recorded again at once. With `present` set, `signal` must be a real semaphore, because
// the present waits on it.
bool DxgiVulkanSwapChain::SubmitAndWait(VkSemaphore wait, VkSemaphore signal, bool present, uint32_t image)
{
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // With a count of 0 Vulkan ignores the pointer, which here points to a null handle.
    submit.waitSemaphoreCount = wait != VK_NULL_HANDLE ? 1 : 0;
    submit.pWaitSemaphores = &wait;
    submit.pWaitDstStageMask = &stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &m_Commands;
    submit.signalSemaphoreCount = signal != VK_NULL_HANDLE ? 1 : 0;
    submit.pSignalSemaphores = &signal;
    // Held across both the submit and the present, so no submission of the device can use the
    // queue at the same time.
    VkQueue queue = vkd3d_acquire_vk_queue(m_Queue);
    VkResult result = vkQueueSubmit(queue, 1, &submit, m_Done);
    if (result == VK_SUCCESS && present)
    {
        VkPresentInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &signal;
        info.swapchainCount = 1;
        info.pSwapchains = &m_SwapChain;
        info.pImageIndices = &image;
        const VkResult presented = vkQueuePresentKHR(queue, &info);
        // Only a lost surface is noted here. A chain that no longer fits the window is dealt with
        // at the next present's acquire.
        if (presented == VK_ERROR_SURFACE_LOST_KHR)
            m_Lost = true;
    }
    vkd3d_release_vk_queue(m_Queue);
    if (result != VK_SUCCESS)
        return false;
    vkWaitForFences(m_Vk, 1, &m_Done, VK_TRUE, UINT64_MAX);
    // Back to unsignaled for the next submit, which would otherwise be invalid.
    vkResetFences(m_Vk, 1, &m_Done);
    return true;
}

// At 60 Hz and interval 2 the span is about 33.3 ms. After a beat at 100 ms, a present at 110
// sleeps until 133.3 and the beat moves there; one at 140 does not sleep, and 140 becomes the
// beat.
void DxgiVulkanSwapChain::WaitForSyncInterval(UINT syncInterval)
{
    using Clock = std::chrono::steady_clock;
    if (syncInterval == 0)
    {
        // Forgets the beat, so the next synced present does not wait for one from before the
        // unsynced run.
        m_Synced = false;
        return;
    }
    const Clock::time_point now = Clock::now();
    const Clock::duration span =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_RefreshPeriod * syncInterval));
    const Clock::time_point due = m_LastSync + span;
    if (m_Synced && now < due)
    {
        std::this_thread::sleep_until(due);
        // On the blanks' beat: a late wake-up does not push the next one.
        m_LastSync = due;
    }
    else
    {
        // The first present, or one later than its blank: it shows at once
        // and the beat starts again from it.
        m_LastSync = now;
    }
    m_Synced = true;
}

// Shows buffer m_Index and moves on to the next. The application's lists must have left that
// buffer in the present state, the layout the first barrier starts from.
HRESULT DxgiVulkanSwapChain::Present1(UINT syncInterval, UINT, const DXGI_PRESENT_PARAMETERS*)
{
    if (m_Lost || m_SwapChain == VK_NULL_HANDLE)
        return DXGI_ERROR_DEVICE_REMOVED_VK;
    // Done before the acquire, so no window image is held during the sleep.
    WaitForSyncInterval(syncInterval);
    uint32_t image = 0;
    VkResult acquired = vkAcquireNextImageKHR(m_Vk, m_SwapChain, UINT64_MAX, m_Acquired, VK_NULL_HANDLE, &image);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR)
    {
        // The window changed size under it: the buffers stay, the copy
        // scales to the window.
        uint32_t width = m_Extent.width, height = m_Extent.height;
        GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height);
        // The rebuild destroys the old images, so nothing on the queue may still use them.
        WaitIdle();
        if (!MakeVulkanSwapChain(width, height))
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        // The failed acquire left m_Acquired unsignaled, so the same semaphore serves again. There
        // is just this one retry.
        acquired = vkAcquireNextImageKHR(m_Vk, m_SwapChain, UINT64_MAX, m_Acquired, VK_NULL_HANDLE, &image);
    }
    // A suboptimal chain still gave an image and will signal the semaphore, so the frame goes on.
    if (acquired == VK_ERROR_SURFACE_LOST_KHR || (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR))
    {
        m_Lost = true;
        return DXGI_ERROR_DEVICE_REMOVED_VK;
    }
    VkImage source = m_Images[m_Index];
    VkImage target = m_SwapImages[image];
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(m_Commands, &begin);
    // What the device's lists wrote is done before the copy reads it.
    VkImageMemoryBarrier before[2] = {
        ImageBarrier(source, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
        ImageBarrier(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT),
    };
    // The source stages include transfer, the stage at which the submit waits for m_Acquired, so
    // the target changes layout only after the window system has let go of it. Its old contents
    // are dropped, as the blit covers all of it.
    vkCmdPipelineBarrier(m_Commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                         0, nullptr, 2, before);
    VkImageBlit blit = {};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The first corners stay zero, so the whole buffer fills the whole window image: 1280 x 720 in
    // a 1920 x 1080 window is enlarged 1.5 times.
    blit.srcOffsets[1] = {int32_t(m_Desc.Width), int32_t(m_Desc.Height), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {int32_t(m_Extent.width), int32_t(m_Extent.height), 1};
    vkCmdBlitImage(m_Commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    // The source returns to the layout the device expects of a buffer in the present state, and
    // the target gets the one vkQueuePresentKHR requires.
    VkImageMemoryBarrier after[2] = {
        ImageBarrier(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                     VK_ACCESS_TRANSFER_READ_BIT, 0),
        ImageBarrier(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                     VK_ACCESS_TRANSFER_WRITE_BIT, 0),
    };
    vkCmdPipelineBarrier(m_Commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, 2, after);
    vkEndCommandBuffer(m_Commands);
    if (!SubmitAndWait(m_Acquired, m_Copied, true, image))
        return E_FAIL;
    // Goes 0, 1, 2, 0. A present that failed earlier leaves the index, so the same buffer stays
    // current.
    m_Index = (m_Index + 1) % kDxgiSwapChainBuffers;
    // The surface may have been found lost only during this very present, in SubmitAndWait.
    return m_Lost ? DXGI_ERROR_DEVICE_REMOVED_VK : S_OK;
}

// A count of 0 and an unknown format keep what the chain has. Bad arguments are refused before
// anything is destroyed, so the chain then still works as it was.
HRESULT DxgiVulkanSwapChain::ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags)
{
    if ((count != 0 && count != kDxgiSwapChainBuffers) || (format != DXGI_FORMAT_UNKNOWN && !IsChainFormat(format)))
        return DXGI_ERROR_INVALID_CALL_VK;
    if (width == 0 || height == 0)
        GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height);
    // The application's last lists may still be using the buffers that are about to be destroyed.
    WaitIdle();
    DestroyBuffers();
    // Set before MakeBuffers, which takes its format from m_Desc, and for Present1, which takes
    // the blit's source size from it.
    m_Desc.Width = width;
    m_Desc.Height = height;
    m_Desc.Flags = flags;
    if (format != DXGI_FORMAT_UNKNOWN)
        m_Desc.Format = format;
    if (!MakeVulkanSwapChain(width, height) || !MakeBuffers(width, height))
    {
        // The old buffers are gone by now, so presents must be refused until a later resize
        // succeeds.
        m_Lost = true;
        return E_FAIL;
    }
    // Buffers made again on the window's surface: it presents again.
    m_Lost = false;
    return S_OK;
}
} // namespace

// Checks all arguments before making anything. The chain returned carries one reference, which is
// the caller's.
HRESULT CreateDxgiVulkanSwapChainForWindow(IUnknown* queue, void* display, unsigned long window,
                                           const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain3** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (queue == nullptr || desc == nullptr || desc->Width == 0 || desc->Height == 0)
        return DXGI_ERROR_INVALID_CALL_VK;
    if (!IsChainFormat(desc->Format) || desc->BufferCount != kDxgiSwapChainBuffers || desc->SampleDesc.Count != 1)
        return DXGI_ERROR_INVALID_CALL_VK;
    ID3D12CommandQueue* commandQueue = nullptr;
    // Direct3D 12 chains are made on a command queue, not on a device, so any other object is
    // turned away here.
    if (FAILED(queue->QueryInterface(IidOf<ID3D12CommandQueue>(), reinterpret_cast<void**>(&commandQueue))))
        return E_NOINTERFACE;
    DxgiVulkanSwapChain* chain = new DxgiVulkanSwapChain();
    const HRESULT hr = chain->Init(commandQueue, display, window, *desc);
    // Gives back the reference from QueryInterface whether or not Init succeeded; the chain holds
    // its own.
    commandQueue->Release();
    if (FAILED(hr))
    {
        // Drops the only reference, which runs the destructor on whatever Init had made.
        chain->Release();
        return hr;
    }
    *out = chain;
    return S_OK;
}

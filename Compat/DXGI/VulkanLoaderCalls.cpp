// The Vulkan loader's functions that the Direct3D 12 stand-ins call, each
// forwarding to the loader opened at run time (VulkanLibraries.h).

#include "Compat/DXGI/VulkanLibraries.h"

#include <X11/Xlib.h>
#include <vulkan/vulkan.h>
#include <vulkan/vulkan_xlib.h>

// Shows the pattern of the forwarders below: find the loader's function once, keep the pointer,
// then pass arguments and result through unchanged. Defining the Vulkan names here satisfies the
// linker, so callers write ordinary Vulkan calls without linking libvulkan. Results such as
// VK_TIMEOUT or VK_SUBOPTIMAL_KHR reach the caller as they are.
VKAPI_ATTR VkResult VKAPI_CALL vkAcquireNextImageKHR(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                     VkSemaphore semaphore, VkFence fence, uint32_t* pImageIndex)
{
    // A function-local static is initialised once, and other threads arriving meanwhile wait for
    // it, so concurrent first calls need no extra lock. The lookup goes through the loader's own
    // handle and finds the loader's export, not this function of the same name, so the call does
    // not recurse. decltype takes the signature from the Vulkan header; the string has to be kept
    // equal to it by hand.
    static const auto call =
        reinterpret_cast<decltype(&vkAcquireNextImageKHR)>(VulkanLibrarySymbol(kVulkanLoader, "vkAcquireNextImageKHR"));
    // The loader's export picks the driver from the device handle, so one cached pointer serves
    // several devices.
    return call(device, swapchain, timeout, semaphore, fence, pImageIndex);
}

// The handles are written straight into the caller's array, which needs room for
// pAllocateInfo->commandBufferCount of them.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateCommandBuffers(VkDevice device,
                                                        const VkCommandBufferAllocateInfo* pAllocateInfo,
                                                        VkCommandBuffer* pCommandBuffers)
{
    static const auto call = reinterpret_cast<decltype(&vkAllocateCommandBuffers)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkAllocateCommandBuffers"));
    return call(device, pAllocateInfo, pCommandBuffers);
}

// Running out of memory is only reported through the result. These forwarders end the process over
// a missing library or function, never over a Vulkan error.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* pAllocateInfo,
                                                const VkAllocationCallbacks* pAllocator, VkDeviceMemory* pMemory)
{
    // The lookup waits for the first call, so a missing export matters only once this function is
    // really used.
    static const auto call =
        reinterpret_cast<decltype(&vkAllocateMemory)>(VulkanLibrarySymbol(kVulkanLoader, "vkAllocateMemory"));
    return call(device, pAllocateInfo, pAllocator, pMemory);
}

// Takes no device: a command buffer is itself a handle the loader can dispatch on.
VKAPI_ATTR VkResult VKAPI_CALL vkBeginCommandBuffer(VkCommandBuffer commandBuffer,
                                                    const VkCommandBufferBeginInfo* pBeginInfo)
{
    static const auto call =
        reinterpret_cast<decltype(&vkBeginCommandBuffer)>(VulkanLibrarySymbol(kVulkanLoader, "vkBeginCommandBuffer"));
    return call(commandBuffer, pBeginInfo);
}

// The offset must be a multiple of the alignment that vkGetImageMemoryRequirements reports for the
// image.
VKAPI_ATTR VkResult VKAPI_CALL vkBindImageMemory(VkDevice device, VkImage image, VkDeviceMemory memory,
                                                 VkDeviceSize memoryOffset)
{
    static const auto call =
        reinterpret_cast<decltype(&vkBindImageMemory)>(VulkanLibrarySymbol(kVulkanLoader, "vkBindImageMemory"));
    return call(device, image, memory, memoryOffset);
}

// The two layouts must be those the images are in when the blit executes; vkCmdPipelineBarrier
// brings them there.
VKAPI_ATTR void VKAPI_CALL vkCmdBlitImage(VkCommandBuffer commandBuffer, VkImage srcImage, VkImageLayout srcImageLayout,
                                          VkImage dstImage, VkImageLayout dstImageLayout, uint32_t regionCount,
                                          const VkImageBlit* pRegions, VkFilter filter)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCmdBlitImage)>(VulkanLibrarySymbol(kVulkanLoader, "vkCmdBlitImage"));
    // Returning a void expression is valid C++, so the void forwarders keep the same shape as the
    // others.
    return call(commandBuffer, srcImage, srcImageLayout, dstImage, dstImageLayout, regionCount, pRegions, filter);
}

// Many neighbouring parameters are plain 32-bit integers. Swapping the two stage masks or two of
// the counts would still compile, so keep the order of the header when editing.
VKAPI_ATTR void VKAPI_CALL vkCmdPipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags srcStageMask,
                                                VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags,
                                                uint32_t memoryBarrierCount, const VkMemoryBarrier* pMemoryBarriers,
                                                uint32_t bufferMemoryBarrierCount,
                                                const VkBufferMemoryBarrier* pBufferMemoryBarriers,
                                                uint32_t imageMemoryBarrierCount,
                                                const VkImageMemoryBarrier* pImageMemoryBarriers)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCmdPipelineBarrier)>(VulkanLibrarySymbol(kVulkanLoader, "vkCmdPipelineBarrier"));
    return call(commandBuffer, srcStageMask, dstStageMask, dependencyFlags, memoryBarrierCount, pMemoryBarriers,
                bufferMemoryBarrierCount, pBufferMemoryBarriers, imageMemoryBarrierCount, pImageMemoryBarriers);
}

// A pool and its command buffers may be used by one thread at a time. The forwarder adds no lock,
// so that duty stays with the caller.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateCommandPool(VkDevice device, const VkCommandPoolCreateInfo* pCreateInfo,
                                                   const VkAllocationCallbacks* pAllocator, VkCommandPool* pCommandPool)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCreateCommandPool)>(VulkanLibrarySymbol(kVulkanLoader, "vkCreateCommandPool"));
    return call(device, pCreateInfo, pAllocator, pCommandPool);
}

// A fence created without the signalled flag makes vkWaitForFences block until some submission
// signals it.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateFence(VkDevice device, const VkFenceCreateInfo* pCreateInfo,
                                             const VkAllocationCallbacks* pAllocator, VkFence* pFence)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCreateFence)>(VulkanLibrarySymbol(kVulkanLoader, "vkCreateFence"));
    return call(device, pCreateInfo, pAllocator, pFence);
}

// The new image has no memory yet. The usual order runs through this set of functions: create, ask
// for requirements, allocate, bind.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateImage(VkDevice device, const VkImageCreateInfo* pCreateInfo,
                                             const VkAllocationCallbacks* pAllocator, VkImage* pImage)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCreateImage)>(VulkanLibrarySymbol(kVulkanLoader, "vkCreateImage"));
    return call(device, pCreateInfo, pAllocator, pImage);
}

// The semaphore made here is what orders acquire, submit and present on the GPU; the CPU waits on
// fences instead.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateSemaphore(VkDevice device, const VkSemaphoreCreateInfo* pCreateInfo,
                                                 const VkAllocationCallbacks* pAllocator, VkSemaphore* pSemaphore)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCreateSemaphore)>(VulkanLibrarySymbol(kVulkanLoader, "vkCreateSemaphore"));
    return call(device, pCreateInfo, pAllocator, pSemaphore);
}

// Finding the export does not mean that the device has VK_KHR_swapchain enabled; the caller must
// have asked for it when creating the device.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateSwapchainKHR(VkDevice device, const VkSwapchainCreateInfoKHR* pCreateInfo,
                                                    const VkAllocationCallbacks* pAllocator, VkSwapchainKHR* pSwapchain)
{
    static const auto call =
        reinterpret_cast<decltype(&vkCreateSwapchainKHR)>(VulkanLibrarySymbol(kVulkanLoader, "vkCreateSwapchainKHR"));
    return call(device, pCreateInfo, pAllocator, pSwapchain);
}

// Needs the X11 and vulkan_xlib.h headers for its create info. A loader built without Xlib support
// has no such export, and the first call then ends the process.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateXlibSurfaceKHR(VkInstance instance,
                                                      const VkXlibSurfaceCreateInfoKHR* pCreateInfo,
                                                      const VkAllocationCallbacks* pAllocator, VkSurfaceKHR* pSurface)
{
    static const auto call = reinterpret_cast<decltype(&vkCreateXlibSurfaceKHR)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkCreateXlibSurfaceKHR"));
    return call(instance, pCreateInfo, pAllocator, pSurface);
}

// Also frees the command buffers allocated from the pool, and this set has no forwarder for
// freeing them singly.
VKAPI_ATTR void VKAPI_CALL vkDestroyCommandPool(VkDevice device, VkCommandPool commandPool,
                                                const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroyCommandPool)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroyCommandPool"));
    return call(device, commandPool, pAllocator);
}

// The fence must no longer belong to a pending submission, so wait on it or on the queue first.
VKAPI_ATTR void VKAPI_CALL vkDestroyFence(VkDevice device, VkFence fence, const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroyFence)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroyFence"));
    return call(device, fence, pAllocator);
}

// For images made with vkCreateImage only: those from vkGetSwapchainImagesKHR belong to their
// swapchain.
VKAPI_ATTR void VKAPI_CALL vkDestroyImage(VkDevice device, VkImage image, const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroyImage)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroyImage"));
    return call(device, image, pAllocator);
}

// A null handle is ignored by Vulkan, so clean-up after a partly failed set-up can call this
// without a test.
VKAPI_ATTR void VKAPI_CALL vkDestroySemaphore(VkDevice device, VkSemaphore semaphore,
                                              const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroySemaphore)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroySemaphore"));
    return call(device, semaphore, pAllocator);
}

// Takes the instance, not the device, and must come after the swapchains made on the surface are
// destroyed.
VKAPI_ATTR void VKAPI_CALL vkDestroySurfaceKHR(VkInstance instance, VkSurfaceKHR surface,
                                               const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroySurfaceKHR)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroySurfaceKHR"));
    return call(instance, surface, pAllocator);
}

// The swapchain's images go with it, so handles fetched earlier are dead afterwards.
VKAPI_ATTR void VKAPI_CALL vkDestroySwapchainKHR(VkDevice device, VkSwapchainKHR swapchain,
                                                 const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkDestroySwapchainKHR)>(VulkanLibrarySymbol(kVulkanLoader, "vkDestroySwapchainKHR"));
    return call(device, swapchain, pAllocator);
}

// The vkCmd functions return nothing, so an error met while recording shows up in this result.
VKAPI_ATTR VkResult VKAPI_CALL vkEndCommandBuffer(VkCommandBuffer commandBuffer)
{
    static const auto call =
        reinterpret_cast<decltype(&vkEndCommandBuffer)>(VulkanLibrarySymbol(kVulkanLoader, "vkEndCommandBuffer"));
    return call(commandBuffer);
}

// Called twice as a rule: with a null array it writes the count, then it fills an array of that
// size. VK_INCOMPLETE means that the array was too short, and it is not a negative error code.
VKAPI_ATTR VkResult VKAPI_CALL vkEnumeratePhysicalDevices(VkInstance instance, uint32_t* pPhysicalDeviceCount,
                                                          VkPhysicalDevice* pPhysicalDevices)
{
    static const auto call = reinterpret_cast<decltype(&vkEnumeratePhysicalDevices)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkEnumeratePhysicalDevices"));
    return call(instance, pPhysicalDeviceCount, pPhysicalDevices);
}

// Does not destroy an image bound to the memory, but that image can no longer be used by the GPU.
VKAPI_ATTR void VKAPI_CALL vkFreeMemory(VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* pAllocator)
{
    static const auto call =
        reinterpret_cast<decltype(&vkFreeMemory)>(VulkanLibrarySymbol(kVulkanLoader, "vkFreeMemory"));
    return call(device, memory, pAllocator);
}

// memoryTypeBits in the result is a mask of memory type indices: binary 0110 allows types 1 and 2
// and rules out type 0.
VKAPI_ATTR void VKAPI_CALL vkGetImageMemoryRequirements(VkDevice device, VkImage image,
                                                        VkMemoryRequirements* pMemoryRequirements)
{
    static const auto call = reinterpret_cast<decltype(&vkGetImageMemoryRequirements)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetImageMemoryRequirements"));
    return call(device, image, pMemoryRequirements);
}

// The index of a type in this result is the bit number in memoryTypeBits and the memoryTypeIndex
// given to vkAllocateMemory.
VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceMemoryProperties(VkPhysicalDevice physicalDevice,
                                                               VkPhysicalDeviceMemoryProperties* pMemoryProperties)
{
    static const auto call = reinterpret_cast<decltype(&vkGetPhysicalDeviceMemoryProperties)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetPhysicalDeviceMemoryProperties"));
    return call(physicalDevice, pMemoryProperties);
}

// Works before any device exists, so it can serve to choose among the enumerated adapters.
VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceProperties(VkPhysicalDevice physicalDevice,
                                                         VkPhysicalDeviceProperties* pProperties)
{
    static const auto call = reinterpret_cast<decltype(&vkGetPhysicalDeviceProperties)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetPhysicalDeviceProperties"));
    return call(physicalDevice, pProperties);
}

// The pointer is cached but the answer is not: each call asks again, which matters because the
// extent changes with the window.
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceCapabilitiesKHR(VkPhysicalDevice physicalDevice,
                                                                         VkSurfaceKHR surface,
                                                                         VkSurfaceCapabilitiesKHR* pSurfaceCapabilities)
{
    static const auto call = reinterpret_cast<decltype(&vkGetPhysicalDeviceSurfaceCapabilitiesKHR)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"));
    return call(physicalDevice, surface, pSurfaceCapabilities);
}

// Follows the same count-then-fill protocol as vkEnumeratePhysicalDevices.
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceFormatsKHR(VkPhysicalDevice physicalDevice,
                                                                    VkSurfaceKHR surface, uint32_t* pSurfaceFormatCount,
                                                                    VkSurfaceFormatKHR* pSurfaceFormats)
{
    static const auto call = reinterpret_cast<decltype(&vkGetPhysicalDeviceSurfaceFormatsKHR)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetPhysicalDeviceSurfaceFormatsKHR"));
    return call(physicalDevice, surface, pSurfaceFormatCount, pSurfaceFormats);
}

// Two answers to check: the result says whether the query worked, pSupported whether this queue
// family can present.
VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceSupportKHR(VkPhysicalDevice physicalDevice,
                                                                    uint32_t queueFamilyIndex, VkSurfaceKHR surface,
                                                                    VkBool32* pSupported)
{
    static const auto call = reinterpret_cast<decltype(&vkGetPhysicalDeviceSurfaceSupportKHR)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetPhysicalDeviceSurfaceSupportKHR"));
    return call(physicalDevice, queueFamilyIndex, surface, pSupported);
}

// The count can exceed the minimum asked for at creation, so size the array from the first call
// with a null array.
VKAPI_ATTR VkResult VKAPI_CALL vkGetSwapchainImagesKHR(VkDevice device, VkSwapchainKHR swapchain,
                                                       uint32_t* pSwapchainImageCount, VkImage* pSwapchainImages)
{
    static const auto call = reinterpret_cast<decltype(&vkGetSwapchainImagesKHR)>(
        VulkanLibrarySymbol(kVulkanLoader, "vkGetSwapchainImagesKHR"));
    return call(device, swapchain, pSwapchainImageCount, pSwapchainImages);
}

// An out-of-date or suboptimal swapchain is only reported; nothing here rebuilds it, so the caller
// has to act on the result.
VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* pPresentInfo)
{
    static const auto call =
        reinterpret_cast<decltype(&vkQueuePresentKHR)>(VulkanLibrarySymbol(kVulkanLoader, "vkQueuePresentKHR"));
    return call(queue, pPresentInfo);
}

// Submit, present and wait-idle on one queue must not overlap between threads, and no lock is
// taken here. The fence may be null when nobody waits for the work.
VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit(VkQueue queue, uint32_t submitCount, const VkSubmitInfo* pSubmits,
                                             VkFence fence)
{
    static const auto call =
        reinterpret_cast<decltype(&vkQueueSubmit)>(VulkanLibrarySymbol(kVulkanLoader, "vkQueueSubmit"));
    return call(queue, submitCount, pSubmits, fence);
}

// Blocks without a time limit; vkWaitForFences is the variant with a timeout.
VKAPI_ATTR VkResult VKAPI_CALL vkQueueWaitIdle(VkQueue queue)
{
    static const auto call =
        reinterpret_cast<decltype(&vkQueueWaitIdle)>(VulkanLibrarySymbol(kVulkanLoader, "vkQueueWaitIdle"));
    return call(queue);
}

// Belongs between the wait that saw the fences signalled and the next submission that uses them.
VKAPI_ATTR VkResult VKAPI_CALL vkResetFences(VkDevice device, uint32_t fenceCount, const VkFence* pFences)
{
    static const auto call =
        reinterpret_cast<decltype(&vkResetFences)>(VulkanLibrarySymbol(kVulkanLoader, "vkResetFences"));
    return call(device, fenceCount, pFences);
}

// The timeout is in nanoseconds, so 1 ms is 1000000. VK_TIMEOUT is not a negative error code:
// compare with VK_SUCCESS to know that the fences are signalled.
VKAPI_ATTR VkResult VKAPI_CALL vkWaitForFences(VkDevice device, uint32_t fenceCount, const VkFence* pFences,
                                               VkBool32 waitAll, uint64_t timeout)
{
    static const auto call =
        reinterpret_cast<decltype(&vkWaitForFences)>(VulkanLibrarySymbol(kVulkanLoader, "vkWaitForFences"));
    return call(device, fenceCount, pFences, waitAll, timeout);
}

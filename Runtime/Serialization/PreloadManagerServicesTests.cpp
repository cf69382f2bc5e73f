/*
 * Checks the list of uninstalled services by installing one, reading the list and taking it out
 * again. The pointers are process-wide, so the test relies on none being installed when it starts.
 */
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> ServicesAtDefault()
{
    dynamic_array<const char*> names(kMemTempAlloc);
    CollectPreloadServicesAtDefault(names);
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(PreloadManagerServices, ListsEveryServiceStillAtItsNullDefault)
{
    const std::vector<std::string> all = {"PreloadScripting", "AsyncUploadSettingsSource", "AsyncUploadDevice",
                                          "ProceduralMaterialSystem"};
    EXPECT_EQ(ServicesAtDefault(), all);

    IAsyncUploadDevice device;
    SetAsyncUploadDevice(&device);
    EXPECT_EQ(ServicesAtDefault(),
              (std::vector<std::string>{"PreloadScripting", "AsyncUploadSettingsSource", "ProceduralMaterialSystem"}));
    // Taken out before the local device goes out of scope, or the global pointer would dangle.
    SetAsyncUploadDevice(nullptr);
    EXPECT_EQ(ServicesAtDefault(), all);
}
} // namespace

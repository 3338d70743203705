#include "src/songlist/linux/CJackAudioIODeviceType.h"

#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

namespace
{
// Without a JACK server the JACK type lists no devices and creates none, and
// looking writes nothing on the standard error (libjack, asked through the
// framework's scan, reported the missing server in five lines at every
// start).
TEST(CJackAudioIODeviceType, WithoutAServerListsNothingAndWritesNothing)
{
    const std::unique_ptr<CJackAudioIODeviceType> type = CJackAudioIODeviceType::Create();
    if (type == nullptr)
        GTEST_SKIP() << "the framework was built without JACK";
    vxtest::StderrCapture capture;
    type->scanForDevices();
    const bool server = CJackAudioIODeviceType::ServerRuns();
    const std::string written = capture.Finish();
    if (server)
        GTEST_SKIP() << "a JACK server runs here";
    EXPECT_EQ(written, "");
    EXPECT_EQ(type->getTypeName(), "JACK");
    EXPECT_TRUE(type->getDeviceNames(false).isEmpty());
    EXPECT_EQ(type->getDefaultDeviceIndex(false), -1);
    EXPECT_EQ(std::unique_ptr<juce::AudioIODevice>(type->createDevice("system", {})), nullptr);
}
} // namespace

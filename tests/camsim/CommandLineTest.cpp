// The simulator's options: every value is taken whole or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

// Runs argument lists through the simulator's option parser and checks both outcomes. Parse puts a
// program name in front of the list, makes one ParseCommandLine call and returns its verdict, its
// error text and the two structures it fills. The good case reads the stored values back, and the
// bad cases look only at the verdict and the error text.
struct Parsed {
    bool ok;
    std::string error;
    camsim::CameraConfig config;
    camsim::CommandPortOptions options;
};

Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "camsim");
    Parsed p;
    p.ok = camsim::ParseCommandLine(static_cast<int>(args.size()), args.data(), &p.config, &p.options, &p.error);
    return p;
}

TEST(CommandLine, GoodValuesAreTaken) {
    // The temporary id string lives until this full expression ends, so its pointer is valid
    // during the parse but gone by the comparisons below. They hold only if the config keeps its
    // own copy.
    const Parsed p = Parse({"--address", "127.0.0.9", "--port", "65535", "--data", "384x288", "--video", "1x8192",
                            "--fps", "1", "--ratio", "2/3", "--camera-id", std::string(31, 'c').c_str(),
                            "--software-id", "SW"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.address, "127.0.0.9");
    EXPECT_EQ(p.options.port, 65535);
    EXPECT_EQ(p.config.dataWidth, 384);
    EXPECT_EQ(p.config.dataHeight, 288);
    EXPECT_EQ(p.config.videoWidth, 1);
    EXPECT_EQ(p.config.videoHeight, 8192);
    EXPECT_EQ(p.config.dataFps, 1);
    EXPECT_EQ(p.config.dataRatio, 2);
    EXPECT_EQ(p.config.sendRatio, 3);
    EXPECT_EQ(p.config.cameraId, std::string(31, 'c'));
    EXPECT_EQ(p.config.softwareId, "SW");
    EXPECT_EQ(Parse({"--port", "0"}).options.port, 0);
    EXPECT_TRUE(Parse({}).ok);
}

TEST(CommandLine, BadValuesAreRefused) {
    // One character more than the 31-character id accepted above, so the two tests pin the limit
    // from both sides.
    const std::string longId(32, 'i');
    const std::vector<std::vector<const char*>> cases = {
        {"--port", "70000"}, {"--port", "abc"}, {"--port", "-1"}, {"--port", "12x"}, {"--port", ""},
        {"--port", "+80"}, {"--port", "99999999999999999999"}, {"--fps", "x"}, {"--fps", "0"},
        {"--fps", "65536"}, {"--data", "0x0"}, {"--data", "384x0"}, {"--data", "8193x1"}, {"--data", "384"},
        {"--data", "384x288x1"}, {"--data", "x288"}, {"--video", "640*480"}, {"--ratio", "1/0"},
        {"--ratio", "1"}, {"--address", "10.0.0.1"}, {"--address", "127.0.0"}, {"--address", "localhost"},
        {"--camera-id", ""}, {"--camera-id", longId.c_str()}, {"--software-id", longId.c_str()},
        {"--verbose", "1"}, {"--port"}, {"--data", "160x120", "--fps"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const char* a : c) text += std::string(a) + " ";
        const Parsed p = Parse(c);
        EXPECT_FALSE(p.ok) << text;
        EXPECT_FALSE(p.error.empty()) << text;
        // The error must name the option at fault. In {"--port", "70000"} that is index 0, while
        // {"--data", "160x120", "--fps"} has odd size and blames index 2, the option left without
        // a value.
        EXPECT_NE(p.error.find(c.size() == 1 ? c[0] : c[c.size() % 2 == 0 ? c.size() - 2 : c.size() - 1]),
                  std::string::npos)
            << p.error;
    }
}

}  // namespace

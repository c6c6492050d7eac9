#include "shell/gtk/gpu_rendering.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace qv::shell::gtk {
namespace {

class GpuRenderingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qv-dri-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dri_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dri_); }
    void node(const char* name) { std::ofstream(dri_ / name) << ""; }

    std::filesystem::path dri_;
};

TEST_F(GpuRenderingTest, OnlyAnOpenableRenderNodeCountsAsAGpu) {
    EXPECT_FALSE(has_render_node(dri_ / "missing"));
    EXPECT_FALSE(has_render_node(dri_));
    node("card0");  // a display node alone: no render node to draw with
    EXPECT_FALSE(has_render_node(dri_));
    node("renderD128");
    EXPECT_TRUE(has_render_node(dri_));
    if (::geteuid() != 0) {  // root opens any file, whatever its mode
        std::filesystem::permissions(dri_ / "renderD128", std::filesystem::perms::none);
        EXPECT_FALSE(has_render_node(dri_));
    }
}

}  // namespace
}  // namespace qv::shell::gtk

#include "shell/gtk/gpu_rendering.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "temp_folder.h"

namespace qv::shell::gtk {
namespace {

TEST(GpuRenderingTest, OnlyAnOpenableRenderNodeCountsAsAGpu) {
    testing::TempFolder dri;
    EXPECT_FALSE(has_render_node(dri / "missing"));
    EXPECT_FALSE(has_render_node(dri.path()));
    std::ofstream(dri / "card0") << "";  // a display node alone: no render node to draw with
    EXPECT_FALSE(has_render_node(dri.path()));
    std::ofstream(dri / "renderD128") << "";
    EXPECT_TRUE(has_render_node(dri.path()));
    if (::geteuid() != 0) {  // root opens any file, whatever its mode
        std::filesystem::permissions(dri / "renderD128", std::filesystem::perms::none);
        EXPECT_FALSE(has_render_node(dri.path()));
    }
}

}  // namespace
}  // namespace qv::shell::gtk

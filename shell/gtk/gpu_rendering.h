#pragma once
// Whether the web views should draw through the graphics processor. Without a GPU, WebKit's
// accelerated mode composites every frame through Mesa's software GL (llvmpipe), which costs
// several processor-seconds per palette show; its plain mode paints only what changed. No
// display calls: this only looks at the render nodes the kernel offers.
#include <filesystem>

namespace qv::shell::gtk {

// Whether `dri_folder` (normally /dev/dri) holds a render node ("renderD128", ...) that this
// process may open for reading and writing. False when the folder is missing or unreadable.
bool has_render_node(const std::filesystem::path& dri_folder);

// has_render_node("/dev/dri"), worked out once per process.
bool gpu_available();

}  // namespace qv::shell::gtk

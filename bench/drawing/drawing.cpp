// Re-projecting one decoded frame of each layout.

#include "support/drawing/drawing.h"

#include <string>

#include "harness/benchmark.h"

namespace ZARN::Bench {

void Run() {
    using Testing::Layout;
    const auto render = std::make_shared<Render>();
    // Returns the time as well as reporting it, so that the layouts can be compared below.
    const auto measure = [&](const std::string& name, Layout layout) {
        Testing::Stage stage(render, Testing::Camera360(layout, 1344).Film(), {4096, 2048});
        // The stage and its filmed picture are made beforehand; only the three calls inside count.
        const double seconds = Seconds([&] {
            stage.scene.GetState({});
            stage.scene.GetSample();
            render->GetDevice().Finish();
        });
        ReportFigure("Drawing " + name + ", face edge 1344 to 4096x2048", seconds * 1e3,
                     "ms/frame");
        return seconds;
    };

    const double standard = measure("standard", Layout::Standard);
    // Combo is reported but has no goal, so its time is dropped.
    measure("combo", Layout::Combo);
    const double split = measure("split", Layout::Split);
    const double dualLens = measure("dual lens", Layout::DualLens);
    ReportAtMost("Drawing split / standard", split / standard, 4);
    // Together with the goal above, this allows dual lens 4 * 12 = 48 times the standard time.
    ReportAtMost("Drawing dual lens / split", dualLens / split, 12);
}

}  // namespace ZARN::Bench

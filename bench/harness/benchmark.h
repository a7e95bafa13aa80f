// Each benchmark is a program that prints rows of one Markdown table. Its goals are ratios of
// things measured in the same run, so they mean the same on any machine.
#pragma once

#include <functional>
#include <string_view>

namespace ZARN::Bench {

/// Defined by each benchmark. Runs in a scratch directory.
void Run();

/// The shortest wall time of `runs` calls, in seconds.
double Seconds(const std::function<void()>& work, int runs = 5);

void ReportFigure(std::string_view what, double value, std::string_view unit);
void ReportAtMost(std::string_view what, double value, double limit);
void ReportAtLeast(std::string_view what, double value, double limit);

}  // namespace ZARN::Bench

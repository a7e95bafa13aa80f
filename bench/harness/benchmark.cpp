/*
 * Times pieces of work and prints the results as rows of a Markdown table. The program enters a
 * scratch directory and runs the one benchmark linked into it, which calls back here to measure
 * and report. Plain figures and goals end in the same row printer, a goal being turned into text
 * with its verdict first. A missed goal shows only in its row: the run goes on and the exit status
 * stays the same.
 */
#include "harness/benchmark.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "support/scratch_directory.h"

namespace ZARN::Bench {
namespace {

// Ends with `std::endl`, whose flush shows a row at once, while later measurements are still
// running.
void PrintRow(std::string_view what, double value, std::string_view unit, std::string_view goal) {
    std::cout << "| " << std::left << std::setw(64) << what << " | " << std::right << std::fixed
              << std::setprecision(2) << std::setw(8) << value << ' ' << std::left << std::setw(9)
              << unit << " | " << std::setw(22) << goal << " |" << std::endl;
}

void PrintGoal(std::string_view what, double value, const char* relation, double limit, bool met) {
    std::ostringstream goal;
    // The parentheses are needed, as `<<` binds more tightly than `?:`. A limit of 0.7 reads "at
    // least 0.7: met".
    goal << relation << ' ' << limit << (met ? ": met" : ": MISSED");
    PrintRow(what, value, "", goal.str());
}

}  // namespace

double Seconds(const std::function<void()>& work, int runs) {
    using Clock = std::chrono::steady_clock;
    // Any real time is below infinity, so the first run replaces it. With no runs, infinity is
    // returned.
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        work();
        // Other load can only lengthen a run, so the shortest is nearest to the true cost: 3.2,
        // 3.0 and 3.5 s give 3.0.
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void ReportFigure(std::string_view what, double value, std::string_view unit) {
    PrintRow(what, value, unit, "");
}

void ReportAtMost(std::string_view what, double value, double limit) {
    PrintGoal(what, value, "at most", limit, value <= limit);
}

void ReportAtLeast(std::string_view what, double value, double limit) {
    PrintGoal(what, value, "at least", limit, value >= limit);
}

}  // namespace ZARN::Bench

int main() {
    // Declared first, so that it outlasts everything the benchmark does with its files.
    const ZARN::Testing::Sandbox sandbox;
    ZARN::Bench::Run();
}

// The board tests capture standard output to compare the library's console
// text, and GoogleTest reports a failed check on standard output too, so
// while a capture runs its report would vanish into the captured text. Every
// failed check is also written to standard error, which nothing captures.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class FailuresToStderr : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
    return true;
}();

}  // namespace

// The README's word on the full set of vectors beside the repository: as
// many files as the set holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ReadmeVectorSet, CountsTheFilesOfTheFullSet) {
    const fs::path set = fs::path(KORVO_SOURCE_DIR) / ".." / "shared" / "conformance" / "68000";
    if (!fs::is_directory(set))
        GTEST_SKIP() << "the full set of vectors is not at ../shared/conformance/68000";
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(set)) {
        const std::string name = e.path().filename().string();
        files += name.size() > 9 && name.substr(name.size() - 9) == ".json.bin";
    }
    std::ifstream in(fs::path(KORVO_SOURCE_DIR) / "README.md");
    std::ostringstream readme;
    readme << in.rdbuf();
    const std::string n = std::to_string(files);
    EXPECT_NE(readme.str().find(n + " files of 1,000 tests each"), std::string::npos) << n;
    EXPECT_NE(readme.str().find("over all " + n + " files"), std::string::npos) << n;
}

} // namespace

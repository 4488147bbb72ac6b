// The layers of the source tree, read from the #include lines:
//   runtime/   the platform layer: includes only itself;
//   app/       what the business windows share: the runtime and itself;
//   picklists/ the pick lists: the runtime, app/ and itself;
//   a business folder (sales/, purchases/, ...): the runtime, app/,
//              picklists/ and its own folder, never another business folder;
//   shell/     start-up, frame and launcher: anything but the tests.
// A forbidden include fails this test with the file and the line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kBusiness = {"sales",    "purchases", "prices",    "supplier_lists", "products",
                                            "suppliers", "customers", "import",   "corrections"};

// The top folders a file in `folder` may include from; empty: no rule.
std::set<std::string> allowedFor(const std::string& folder)
{
    if (folder == "runtime") return {"runtime"};
    if (folder == "app") return {"runtime", "app"};
    if (folder == "picklists") return {"runtime", "app", "picklists"};
    for (const auto& b : kBusiness)
        if (folder == b) return {"runtime", "app", "picklists", b};
    return {};
}

struct Breach {
    std::string file;
    int line;
    std::string include;
};

std::vector<Breach> breaches(const fs::path& root)
{
    static const std::regex inc(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Breach> out;
    std::vector<std::string> folders = {"runtime", "app", "picklists"};
    folders.insert(folders.end(), kBusiness.begin(), kBusiness.end());
    for (const auto& folder : folders) {
        if (!fs::exists(root / folder)) continue;
        const auto allowed = allowedFor(folder);
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(e.path());
            std::string text;
            int n = 0;
            while (std::getline(in, text)) {
                ++n;
                std::smatch m;
                if (!std::regex_search(text, m, inc)) continue;
                const std::string target = m[1];
                const auto slash = target.find('/');
                // "x.h" beside the file: its own folder.
                if (slash == std::string::npos) continue;
                const std::string top = target.substr(0, slash);
                // A path inside the file's own folder tree, e.g. "ui/x.h" from runtime/.
                if (fs::exists(e.path().parent_path() / target)) continue;
                if (!allowed.count(top))
                    out.push_back({fs::relative(e.path(), root).string(), n, target});
            }
        }
    }
    return out;
}

} // namespace

TEST(IncludeLayers, EveryFolderIncludesOnlyTheLayersBelowIt)
{
    const auto found = breaches(fs::path(MOLVEK_SOURCE_DIR));
    std::string report;
    for (const auto& b : found) report += b.file + ":" + std::to_string(b.line) + " includes " + b.include + "\n";
    EXPECT_TRUE(found.empty()) << report;
}

TEST(IncludeLayers, TheRulesThemselves)
{
    struct Case {
        const char* folder;
        const char* top;
        bool allowed;
    };
    const Case cases[] = {
        {"runtime", "runtime", true},   {"runtime", "app", false},       {"runtime", "sales", false},
        {"app", "runtime", true},       {"app", "sales", false},         {"app", "shell", false},
        {"sales", "app", true},         {"sales", "picklists", true},    {"sales", "purchases", false},
        {"products", "shell", false},   {"picklists", "products", false}, {"corrections", "corrections", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowedFor(c.folder).count(c.top) == 1, c.allowed) << c.folder << " -> " << c.top;
}

// The layers of the source tree, read from the #include lines:
//   runtime/   the platform layer: includes only itself;
//   app/       what the business windows share: the runtime and itself;
//   picklists/ the pick lists: the runtime, app/ and itself;
//   a business folder (sales/, purchases/, ...): the runtime, app/,
//              picklists/ and its own folder, never another business folder;
//   shell/     start-up, frame and launcher: anything but the tests.
// Inside runtime/ the folders have an order of their own: core/ at the
// bottom, then sql/ and expr/, then data/, then sheet/ and ui/ at the top;
// a folder includes only itself and the folders below it.
// Both kinds of include are read ("x/y.h" and <x/y.h>); an angle include
// counts only when it names one of the project's folders (not <QString>).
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

// The order of the runtime's folders: a folder may include those of a lower
// rank and its own; -1 for a name that is no runtime folder.
int runtimeRank(const std::string& sub)
{
    if (sub == "core") return 0;
    if (sub == "sql" || sub == "expr") return 1;
    if (sub == "data") return 2;
    if (sub == "sheet" || sub == "ui") return 3;
    return -1;
}

bool runtimeAllows(const std::string& from, const std::string& to)
{
    if (from == to) return true;
    const int a = runtimeRank(from), b = runtimeRank(to);
    return a >= 0 && b >= 0 && b < a;
}

bool isProjectFolder(const std::string& top)
{
    if (top == "runtime" || top == "app" || top == "picklists" || top == "shell") return true;
    for (const auto& b : kBusiness)
        if (top == b) return true;
    return false;
}

struct Breach {
    std::string file;
    int line;
    std::string include;
};

std::vector<Breach> breaches(const fs::path& root)
{
    static const std::regex inc(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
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
                const bool angle = m[1] == "<";
                const std::string target = m[2];
                const auto slash = target.find('/');
                // "x.h" beside the file: its own folder.
                if (slash == std::string::npos) continue;
                const std::string top = target.substr(0, slash);
                // A library's header, e.g. <QtCore/QString> or <gtest/gtest.h>.
                if (angle && !isProjectFolder(top)) continue;
                const fs::path file = fs::relative(e.path(), root);
                // A path inside the file's own folder tree, e.g. "ui/x.h" from runtime/.
                if (!angle && fs::exists(e.path().parent_path() / target)) {
                    if (folder != "runtime") continue;
                    // Inside the runtime: the folder it names, seen from the runtime's top.
                    const fs::path named = fs::relative(e.path().parent_path() / target, root / "runtime");
                    const std::string own = std::distance(file.begin(), file.end()) > 2 ? std::next(file.begin())->string() : "";
                    if (!runtimeAllows(own, named.begin()->string()))
                        out.push_back({file.string(), n, target});
                    continue;
                }
                if (!allowed.count(top)) {
                    out.push_back({file.string(), n, target});
                    continue;
                }
                if (folder == "runtime") {
                    // runtime/<own>/... may include runtime/<sub>/... only below it.
                    const std::string own = std::distance(file.begin(), file.end()) > 2 ? std::next(file.begin())->string() : "";
                    const auto second = target.find('/', slash + 1);
                    const std::string sub = target.substr(slash + 1, second == std::string::npos
                                                                         ? std::string::npos
                                                                         : second - slash - 1);
                    if (second != std::string::npos && !runtimeAllows(own, sub))
                        out.push_back({file.string(), n, target});
                }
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

    const Case inside[] = {
        {"core", "core", true},  {"core", "sql", false}, {"sql", "core", true},   {"expr", "sql", false},
        {"data", "expr", true},  {"data", "sql", true},  {"data", "ui", false},   {"ui", "data", true},
        {"sheet", "ui", false},  {"ui", "sheet", false}, {"sheet", "core", true}, {"data", "sheet", false},
    };
    for (const auto& c : inside)
        EXPECT_EQ(runtimeAllows(c.folder, c.top), c.allowed) << "runtime/" << c.folder << " -> " << c.top;
}

// The walk of the settings check along a path through a made-up tree of
// directories, files, FIFOs and links whose texts are any bytes, each with
// an owner and a mode.
//
// Input: [entries] then that many entries, then the path. An entry is [kind]
// [parent] [rights] [name length] name [text length] text: kind 0 a
// directory, 1 a regular file, 2 a link with the text, 3 a FIFO; parent the
// number of an earlier directory (0, the root, when it names none); rights
// bit 0 writable by group and others, bits 1-2 the owner (root, the user,
// another user). A path that does not start with "/" starts at the root,
// which is the working directory.
//
// Rules: the check accepts the path exactly when a plain resolver of the
// tree finds a regular file at its end, and the file, the directory that
// holds it and the directory that holds every link met on the way all
// belong to root or the user and may not be written by group or others; it
// then gives that file's status. Otherwise it refuses with a SettingsError
// for the path as given, on no line, with a message; nothing else is thrown.
// It only asks for paths with no link, "." or ".." in them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/settings/settings_error.h"
#include "console/settings/settings_trust.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

enum class Kind { directory, file, link, fifo };

constexpr uid_t user = 1000;
constexpr uid_t owners[] = {0, user, 1001, 0};
constexpr int most_links_followed = 40;

struct Node {
    Kind kind = Kind::directory;
    bool others_write = false;
    uid_t owner = 0;
    std::string text;
    std::map<std::string, int> children;
    int parent = 0;
};

struct Tree {
    std::vector<Node> nodes{Node{}};

    // The node an absolute path of plain names leads to, following nothing.
    std::optional<int> find(const std::string& path) const {
        expect(path.starts_with('/'), "the check asks for absolute paths");
        int node = 0;
        std::size_t start = 1;
        while (start < path.size() + 1 && start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(start, end - start);
            start = end + 1;
            if (part.empty() && end == path.size()) break;
            expect(!part.empty() && part != "." && part != "..",
                   "the check asks for paths without empty parts, \".\" or \"..\"");
            if (nodes[node].kind == Kind::link) {
                expect(false, "the check asks for paths with no link before their end");
            }
            if (nodes[node].kind != Kind::directory) return std::nullopt;
            auto found = nodes[node].children.find(part);
            if (found == nodes[node].children.end()) return std::nullopt;
            node = found->second;
        }
        return node;
    }

    bool trusted(int node) const {
        const Node& n = nodes[node];
        return (n.owner == 0 || n.owner == user) && !n.others_write;
    }
};

FileQueries queries_over(const Tree& tree) {
    auto status_of = [&tree](int node, struct stat& status) {
        status = {};
        const Node& n = tree.nodes[node];
        const mode_t type = n.kind == Kind::directory ? S_IFDIR
                            : n.kind == Kind::file    ? S_IFREG
                            : n.kind == Kind::link    ? S_IFLNK
                                                      : S_IFIFO;
        status.st_mode = type | (n.others_write ? 0777 : 0755);
        status.st_uid = n.owner;
        status.st_ino = static_cast<ino_t>(node + 1);
    };
    FileQueries queries;
    queries.lstat = [&tree, status_of](const std::string& path, struct stat& status) {
        std::optional<int> node = tree.find(path);
        if (!node) return -ENOENT;
        status_of(*node, status);
        return 0;
    };
    queries.readlink = [&tree](const std::string& path, std::string& target) {
        std::optional<int> node = tree.find(path);
        expect(node && tree.nodes[*node].kind == Kind::link, "only links are read");
        target = tree.nodes[*node].text;
        return 0;
    };
    queries.realpath = [](const std::string& path, std::string& real) {
        expect(path == ".", "only the working directory is resolved");
        real = "/";
        return 0;
    };
    queries.geteuid = [] { return user; };
    return queries;
}

Tree tree_from(fuzz::FuzzInput& input) {
    Tree tree;
    const int entries = input.byte() % 24;
    std::vector<int> directories{0};
    for (int i = 0; i < entries; ++i) {
        Node node;
        node.kind = static_cast<Kind>(input.byte() % 4);
        node.parent = directories[input.byte() % directories.size()];
        const std::uint8_t rights = input.byte();
        node.others_write = (rights & 1) != 0;
        node.owner = owners[(rights >> 1) & 3];
        std::string name(input.bytes(input.byte() % 8));
        node.text = std::string(input.bytes(input.byte() % 32));
        if (node.kind != Kind::link) node.text.clear();
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos ||
            tree.nodes[node.parent].children.count(name) != 0) {
            continue;
        }
        const int number = static_cast<int>(tree.nodes.size());
        const int parent = node.parent;
        tree.nodes.push_back(std::move(node));
        tree.nodes[parent].children[name] = number;
        if (tree.nodes[number].kind == Kind::directory) directories.push_back(number);
    }
    return tree;
}

// The plain resolver: the file the path leads to, if it is trusted, else
// nothing.
std::optional<int> trusted_file(const Tree& tree, std::string_view path) {
    std::deque<std::string> parts;
    auto put_first = [&parts](std::string_view text) {
        std::vector<std::string> split{""};
        for (char c : text) {
            if (c == '/') {
                split.emplace_back();
            } else {
                split.back() += c;
            }
        }
        for (auto it = split.rbegin(); it != split.rend(); ++it) {
            if (!it->empty() && *it != ".") parts.push_front(*it);
        }
    };
    put_first(path);
    int at = 0;  // the directory reached
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            at = tree.nodes[at].parent;
            continue;
        }
        auto found = tree.nodes[at].children.find(part);
        if (found == tree.nodes[at].children.end()) return std::nullopt;
        const int node = found->second;
        const Node& n = tree.nodes[node];
        if (n.kind == Kind::link) {
            if (++links > most_links_followed || !tree.trusted(at) || n.text.empty()) {
                return std::nullopt;
            }
            if (n.text.front() == '/') at = 0;
            put_first(n.text);
            continue;
        }
        if (parts.empty()) {
            if (n.kind != Kind::file || !tree.trusted(at) || !tree.trusted(node)) {
                return std::nullopt;
            }
            return node;
        }
        if (n.kind != Kind::directory) return std::nullopt;
        at = node;
    }
    return std::nullopt;  // the path ends in a directory
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput input(data, size);
    const Tree tree = tree_from(input);
    const std::string path(input.rest());
    if (path.empty() || path.find('\0') != std::string::npos) return 0;
    const std::optional<int> expected = trusted_file(tree, path);
    const FileQueries queries = queries_over(tree);
    try {
        const struct stat status = check_settings_trust(path, queries);
        fuzz::expect(expected.has_value(), "only a trusted regular file is accepted");
        fuzz::expect(status.st_ino == static_cast<ino_t>(*expected + 1),
                     "the status given is the file's at the end of the path");
    } catch (const SettingsError& error) {
        fuzz::expect(!expected.has_value(), "a trusted regular file is accepted");
        fuzz::expect(error.file == path, "a refusal names the path as given");
        fuzz::expect(error.line == 0, "a refusal is on no line");
        fuzz::expect(!error.message.empty(), "a refusal says what is wrong");
    }
    return 0;
}

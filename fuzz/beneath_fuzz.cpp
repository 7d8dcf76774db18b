// The walk that opens a directory beneath a drive's root where the kernel
// cannot do it, over a made-up tree of directories, files and links whose
// texts are any bytes.
//
// Input: [entries] then that many entries, then [fault] [fault call], then
// the path. An entry is [kind] [parent] [name length] name [text length]
// text: kind 0 a directory, 1 a file, 2 a link with the text; parent the
// number of an earlier directory (0, the root, when it names none). Fault:
// 0 none, otherwise the host call numbered [fault call] (openat, fstat and
// readlinkat counted together) fails with the fault's errno.
//
// Rules: without a fault the walk ends where a plain resolver of the tree
// ends: the same directory, or the same refusal (-EXDEV for a way out of the
// root or an absolute link, -ELOOP past the links allowed, -ENOENT, -ENOTDIR);
// with a fault it ends there or with a refusal; every descriptor it opened is
// closed but the one it gives; it never asks for a part with a "/" in it.
#include <fcntl.h>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/beneath.h"
#include "console/files/file_calls.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

enum class Kind { directory, file, link };

struct Node {
    Kind kind = Kind::directory;
    std::string text;                     // a link's
    std::map<std::string, int> children;  // a directory's, by name
};

constexpr int root_fd = 3;
constexpr int first_fd = 100;

struct Tree {
    std::vector<Node> nodes{Node{}};
    std::map<int, int> open;  // descriptor to node
    int next_fd = first_fd;
    int calls = 0;
    int fault_call = -1;
    int fault_errno = 0;

    bool fails_now() { return calls++ == fault_call; }
    int node_of(int fd) const {
        if (fd == root_fd) return 0;
        auto found = open.find(fd);
        expect(found != open.end(), "only open descriptors are used");
        return found->second;
    }
};

constexpr int fault_errnos[] = {EACCES, EIO, ENOMEM, EMFILE, ENOENT, EINTR, ENAMETOOLONG};

FileCalls calls_over(Tree& tree) {
    FileCalls calls;
    calls.open_beneath = [](int, const std::string&, int) { return -ENOSYS; };
    calls.openat = [&tree](int directory, const std::string& path, int flags, mode_t) {
        expect(path.find('/') == std::string::npos, "a part has no '/' in it");
        const int at = tree.node_of(directory);
        if (tree.fails_now()) return -tree.fault_errno;
        expect(tree.nodes[at].kind == Kind::directory, "a part is looked up in a directory");
        int node = at;
        if (path != ".") {
            auto found = tree.nodes[at].children.find(path);
            if (found == tree.nodes[at].children.end()) return -ENOENT;
            node = found->second;
        }
        expect((flags & O_PATH) != 0, "parts are opened as paths only");
        if (tree.nodes[node].kind == Kind::link) {
            expect((flags & O_NOFOLLOW) != 0, "no link is followed by the host");
        }
        const int fd = tree.next_fd++;
        tree.open[fd] = node;
        return fd;
    };
    calls.fstat = [&tree](int fd, struct stat& status) {
        const int node = tree.node_of(fd);
        if (tree.fails_now()) return -tree.fault_errno;
        status = {};
        const Kind kind = tree.nodes[node].kind;
        status.st_mode = kind == Kind::directory ? S_IFDIR | 0755
                         : kind == Kind::file    ? S_IFREG | 0644
                                                 : S_IFLNK | 0777;
        return 0;
    };
    calls.readlinkat = [&tree](int fd, const std::string& name, std::string& target) {
        expect(name.empty(), "a link is read through its own descriptor");
        const int node = tree.node_of(fd);
        if (tree.fails_now()) return -tree.fault_errno;
        expect(tree.nodes[node].kind == Kind::link, "only links are read");
        target = tree.nodes[node].text;
        return 0;
    };
    calls.close = [&tree](int fd) {
        expect(tree.open.erase(fd) == 1, "only open descriptors are closed, once");
        return 0;
    };
    return calls;
}

Tree tree_from(fuzz::FuzzInput& input) {
    Tree tree;
    const int entries = input.byte() % 24;
    std::vector<int> directories{0};
    for (int i = 0; i < entries; ++i) {
        Node node;
        node.kind = static_cast<Kind>(input.byte() % 3);
        const int parent = directories[input.byte() % directories.size()];
        std::string name(input.bytes(input.byte() % 8));
        node.text = std::string(input.bytes(input.byte() % 32));
        if (node.kind != Kind::link) node.text.clear();
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || tree.nodes[parent].children.count(name) != 0) {
            continue;
        }
        const int number = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(std::move(node));
        tree.nodes[parent].children[name] = number;
        if (tree.nodes[number].kind == Kind::directory) directories.push_back(number);
    }
    return tree;
}

// The plain resolver: the path's parts one after another, a link's text put
// in its place, ".." back to where the directory was entered from.
int resolved(const Tree& tree, const std::string& path) {
    std::deque<std::string> parts;
    auto put_first = [&parts](std::string_view text) {
        std::vector<std::string> split;
        std::string part;
        for (char c : text) {
            if (c != '/') {
                part += c;
                continue;
            }
            split.push_back(part);
            part.clear();
        }
        split.push_back(part);
        for (auto it = split.rbegin(); it != split.rend(); ++it) {
            if (!it->empty() && *it != ".") parts.push_front(*it);
        }
    };
    put_first(path);
    std::vector<int> entered{0};
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            if (entered.size() == 1) return -EXDEV;
            entered.pop_back();
            continue;
        }
        const Node& directory = tree.nodes[entered.back()];
        auto found = directory.children.find(part);
        if (found == directory.children.end()) return -ENOENT;
        const Node& node = tree.nodes[found->second];
        if (node.kind == Kind::file) return -ENOTDIR;
        if (node.kind == Kind::directory) {
            entered.push_back(found->second);
            continue;
        }
        if (++links > most_links) return -ELOOP;
        if (node.text.empty()) return -ENOENT;
        if (node.text.front() == '/') return -EXDEV;
        put_first(node.text);
    }
    return entered.back();
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput input(data, size);
    Tree tree = tree_from(input);
    const std::uint8_t fault = input.byte();
    const std::uint8_t fault_call = input.byte();
    if (fault != 0) {
        tree.fault_call = fault_call;
        tree.fault_errno = fault_errnos[fault % std::size(fault_errnos)];
    }
    const std::string path(input.rest());
    const int expected = resolved(tree, path);
    const FileCalls calls = calls_over(tree);
    const int got = open_directory_beneath(calls, root_fd, path);
    if (got >= 0) {
        fuzz::expect(tree.open.size() == 1 && tree.open.count(got) == 1,
                     "every descriptor but the one given is closed");
        fuzz::expect(expected >= 0 && tree.open[got] == expected,
                     "the walk ends in the directory the path leads to");
    } else {
        fuzz::expect(tree.open.empty(), "every descriptor is closed after a refusal");
        if (fault == 0) fuzz::expect(got == expected, "the walk refuses as the path does");
    }
    return 0;
}

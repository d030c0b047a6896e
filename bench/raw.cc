// The system-call floor that bench/run measures fnclean against: the same
// work with nothing but the system calls it needs.
//
//   raw clean DIR     renames every name below DIR that holds a 4-byte UTF-8
//                     sequence to the name without those sequences, with
//                     renameat2(RENAME_NOREPLACE) relative to the folder
//   raw walk DIR      reads every folder below DIR, renames nothing
//   raw back LIST     renames back, last line first, every "FROM\tTO" line of
//                     a UTF-8 list (TO to FROM), with renameat2 on full paths
//
// Build: g++ -O2 -std=c++20 -o raw bench/raw.cc (bench/run does this).
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE

long files = 0, renamed = 0, failed = 0;

int RenameAt(int from_dir, const char* from, int to_dir, const char* to) {
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, kNoReplace));
}

// The name without its 4-byte UTF-8 sequences; empty when it has none.
std::string Cleaned(const char* name) {
  std::string out;
  bool changed = false;
  for (const char* p = name; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0xF0 && c <= 0xF4 && p[1] && p[2] && p[3]) {
      p += 4;
      changed = true;
    } else {
      out += *p++;
    }
  }
  return changed ? out : std::string();
}

void Walk(int dir_fd, bool clean) {
  const int list_fd = dup(dir_fd);
  DIR* dir = fdopendir(list_fd);
  if (dir == nullptr) return;
  std::vector<std::string> folders;
  while (const dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (e->d_type == DT_DIR) {
      folders.emplace_back(n);
      continue;
    }
    ++files;
    if (!clean) continue;
    const std::string to = Cleaned(n);
    if (to.empty()) continue;
    if (RenameAt(dir_fd, n, dir_fd, to.c_str()) == 0) {
      ++renamed;
    } else {
      ++failed;
    }
  }
  closedir(dir);
  for (const std::string& f : folders) {
    const int sub = openat(dir_fd, f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) continue;
    Walk(sub, clean);
    close(sub);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raw clean|walk DIR | raw back LIST\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "back") {
    std::ifstream in(argv[2]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = lines.size(); i-- > 0;) {
      const size_t tab = lines[i].find('\t');
      if (tab == std::string::npos) continue;
      const std::string from = lines[i].substr(0, tab), to = lines[i].substr(tab + 1);
      if (RenameAt(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str()) == 0) {
        ++renamed;
      } else {
        ++failed;
      }
    }
  } else {
    const int root = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
      std::perror(argv[2]);
      return 1;
    }
    Walk(root, mode == "clean");
    close(root);
  }
  std::fprintf(stderr, "raw %s: %ld files, %ld renamed, %ld failed\n", mode.c_str(), files,
               renamed, failed);
  return 0;
}

// SPDX-License-Identifier: Apache-2.0
// Loads squeezer and expander the way a host does: dlopen with RTLD_LOCAL,
// both libraries in one process, every function looked up by name. Each
// Library is a fresh copy of the shared object in a temporary file, so every
// test starts from the libraries' initial state.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace host {

class Library {
 public:
  explicit Library(const std::string& path) {
    static int counter = 0;
    copy_ = std::filesystem::temp_directory_path() /
            ("blobhost-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".so");
    std::filesystem::copy_file(path, copy_, std::filesystem::copy_options::overwrite_existing);
    handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
  }
  ~Library() {
    if (handle_) dlclose(handle_);
    std::error_code ec;
    std::filesystem::remove(copy_, ec);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Fn>
  Fn fn(const char* name) const {
    void* p = handle_ ? dlsym(handle_, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }

 private:
  std::filesystem::path copy_;
  void* handle_ = nullptr;
};

// Takes an Error() string: its text ("" for NULL), and frees it.
inline std::string take(char* s) {
  if (!s) return "";
  std::string out(s);
  std::free(s);
  return out;
}

struct Squeezer {
  Library lib{SQUEEZER_PATH};
  bool (*Init)(int64_t, char*) = lib.fn<bool (*)(int64_t, char*)>("Init");
  void (*Reset)() = lib.fn<void (*)()>("Reset");
  bool (*Write)(char*, int) = lib.fn<bool (*)(char*, int)>("Write");
  bool (*CanWrite)(char*, int) = lib.fn<bool (*)(char*, int)>("CanWrite");
  char* (*Error)() = lib.fn<char* (*)()>("Error");
  void (*StartNewBatch)() = lib.fn<void (*)()>("StartNewBatch");
  int64_t (*Len)() = lib.fn<int64_t (*)()>("Len");
  void (*Bytes)(char*) = lib.fn<void (*)(char*)>("Bytes");
  int (*WorstCompressedBlockSize)(char*, int) = lib.fn<int (*)(char*, int)>("WorstCompressedBlockSize");
  int (*WorstCompressedTxSize)(char*, int) = lib.fn<int (*)(char*, int)>("WorstCompressedTxSize");
  int (*RawCompressedSize)(char*, int) = lib.fn<int (*)(char*, int)>("RawCompressedSize");

  std::string error() const { return take(Error()); }
  bool init(int64_t limit, const std::string& dict) const { return Init(limit, const_cast<char*>(dict.c_str())); }
  template <typename B>
  bool write(const B& b) const {
    return Write(reinterpret_cast<char*>(const_cast<uint8_t*>(b.data())), static_cast<int>(b.size()));
  }
  template <typename B>
  bool canWrite(const B& b) const {
    return CanWrite(reinterpret_cast<char*>(const_cast<uint8_t*>(b.data())), static_cast<int>(b.size()));
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(static_cast<size_t>(Len()));
    Bytes(reinterpret_cast<char*>(out.data()));
    return out;
  }
};

struct Expander {
  Library lib{EXPANDER_PATH};
  void (*Init)() = lib.fn<void (*)()>("Init");
  int (*LoadDictionaries)(char*) = lib.fn<int (*)(char*)>("LoadDictionaries");
  int (*Decompress)(char*, int, char*, int) = lib.fn<int (*)(char*, int, char*, int)>("Decompress");
  char* (*Error)() = lib.fn<char* (*)()>("Error");

  std::string error() const { return take(Error()); }
  int load(const std::string& paths) const { return LoadDictionaries(const_cast<char*>(paths.c_str())); }
  // Decompresses into a buffer of outMax bytes; returns the result or -1.
  int decompress(const std::vector<uint8_t>& blob, std::vector<uint8_t>& out, int outMax) const {
    out.assign(static_cast<size_t>(outMax), 0xEE);
    return Decompress(reinterpret_cast<char*>(const_cast<uint8_t*>(blob.data())), static_cast<int>(blob.size()),
                      reinterpret_cast<char*>(out.data()), outMax);
  }
};

}  // namespace host

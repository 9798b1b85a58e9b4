// SPDX-License-Identifier: Apache-2.0
#include "manifest.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "blob_info.hpp"
#include "blobcodec_version.h"
#include "command.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "common/sha256.hpp"
#include "output.hpp"
#include "packing/unit.hpp"

namespace blobtool {

namespace {

// Writes and reads the manifest that ties a folder of blob files to their sizes and SHA-256
// digests. On the writing side, Open prepares the folder, add puts in one blob at a time and
// rewrites the manifest with it, and finish writes the final state. On the reading side,
// blobInputs turns arguments into BlobInput records, through readManifest and inputOf for folders,
// and readBlobInput later loads each record and checks it against its digest. Both sides share the
// file name functions, so a name the writer makes is the name the reader expects at that index.
constexpr const char* kFormat = "blobtool-manifest";
// readManifest accepts exactly this value, so raising it makes manifests already on disk
// unreadable unless the check there changes too.
constexpr int64_t kFormatVersion = 1;
constexpr size_t kSha256HexSize = 64;

// Looks at prefix and suffix alone, so it covers plain names and unit names such as
// blob-007-1.bin. It must accept whatever blobFileName and unitFileName produce: Open uses it to
// find old files and readManifest to find unlisted ones.
bool isBlobFileName(const std::string& name) { return name.starts_with("blob-") && name.ends_with(".bin"); }

// Names a compress run writes into its folder: blobs, the manifest, and the
// temporary files of either.
bool isRunFile(const std::string& name) {
  const bool blob = isBlobFileName(name);
  // Both parts are required: a dot file with one of these prefixes but no ".tmp-" in its name is
  // not taken for a leftover and stays in the folder.
  const bool tmp =
      (name.starts_with(".blob-") || name.starts_with(".manifest.json")) && name.find(".tmp-") != std::string::npos;
  return blob || tmp || name == kManifestName;
}

// The name gets appended to the folder's path, so a separator or ".." could lead out of the
// folder, and a NUL would cut the path short in C calls.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// An empty string passes, so the caller tests the length as well. Capitals are refused because the
// digest is later compared as text.
bool isLowerHex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

ManifestWriter::ManifestWriter(std::string dir, int64_t limit, bool padded, bool madeDir)
    : dir_(std::move(dir)), limit_(limit), padded_(padded), madeDir_(madeDir) {}

// Lists the old run files first and deletes only after the whole list is known, so without force a
// refusal leaves the folder untouched. With force, a removal that fails stops the loop, and files
// removed before it stay gone.
common::Result<ManifestWriter> ManifestWriter::Open(const std::string& dir, bool force, int64_t limit, bool padded) {
  struct stat st {};
  bool madeDir = false;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return common::errorf("{} exists and is not a folder", dir);
  } else {
    std::error_code ec;
    // True only when this call created the folder; finish relies on that to avoid removing one
    // that was there before.
    madeDir = std::filesystem::create_directories(dir, ec);
    if (ec) return common::errorf("cannot create {}: {}", dir, ec.message());
  }
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (isRunFile(name)) found.push_back(name);
  }
  if (ec) return common::errorf("cannot list {}: {}", dir, ec.message());
  // Directory order is unspecified; sorting makes the name in the message below predictable. With
  // three files found it reads "blob-000.bin and 2 more files".
  std::sort(found.begin(), found.end());
  if (!found.empty() && !force) {
    return common::errorf("{} already holds {}{} from an earlier run (use -f/--force to replace them)", dir,
                          found.front(), found.size() > 1 ? fmt::format(" and {} more files", found.size() - 1) : "");
  }
  for (const auto& name : found) {
    if (auto e = removeIfExists(fmt::format("{}/{}", dir, name))) return e;
  }
  return ManifestWriter(dir, limit, padded, madeDir);
}

// Three digits is a minimum width: 7 gives blob-007.bin and 1000 gives blob-1000.bin.
std::string blobFileName(size_t index) { return fmt::format("blob-{:03}.bin", index); }

std::string unitFileName(size_t index, size_t part) { return fmt::format("blob-{:03}-{}.bin", index, part); }

// Everything that can be computed is done before the first file is created, so an early error
// needs no cleanup. From the first temporary file on, each error path must remove the files made
// so far and, once the entry is in blobs_, take it out again.
common::Error ManifestWriter::add(const FilledBlob& blob) {
  // A plain blob is one file; a unit of K blobs is K files of 131072 bytes.
  const size_t k = blob.unitBlobs > 0 ? static_cast<size_t>(blob.unitBlobs) : 1;
  std::vector<std::string> files;
  std::vector<common::ByteView> parts;
  for (size_t i = 0; i < k; ++i) {
    files.push_back(blob.unitBlobs > 0 ? unitFileName(blob.index, i) : blobFileName(blob.index));
    // Integer division, so the length must be a multiple of k or the tail would belong to no part.
    // With k = 3 and 393216 bytes, each part is 131072 bytes, starting at 0, 131072 and 262144.
    const size_t part = blob.bytes.size() / k;
    parts.push_back(common::ByteView(blob.bytes).subspan(i * part, part));
  }
  // Supplies the dictionary checksum for the entry, and stops a blob whose head cannot be read
  // before it reaches the disk.
  auto head = readBlobHead(blob.bytes);
  if (!head) return common::Error::wrap(files[0] + ": ", head.error());
  Json blocks = Json::array();
  for (const auto& b : blob.blocks) {
    blocks.push(Json::object()
                    .set("number", decimalJson(b.number))
                    .set("hash", b.hash)
                    .set("transactions", b.transactions)
                    .set("rlpSize", b.rlpSize)
                    .set("batch", b.batch)
                    .set("packedBytes", b.packedBytes)
                    .set("contentBytes", b.contentBytes));
  }
  Json entry = Json::object();
  if (blob.unitBlobs > 0) {
    Json unit = Json::array();
    for (size_t i = 0; i < k; ++i) {
      unit.push(Json::object()
                    .set("file", files[i])
                    .set("size", parts[i].size())
                    .set("sha256", common::toHex(common::Sha256::digest(parts[i]))));
    }
    entry.set("unit", std::move(unit));
  } else {
    // The reader compares this size with the length of the file, so blob.size has to equal the
    // number of bytes written.
    entry.set("file", files[0]).set("size", blob.size).set("sha256", common::toHex(common::Sha256::digest(blob.bytes)));
  }
  // A packed size of 65536 under a limit of 131072 gives 0.5; a limit of zero or less gives 0.0
  // instead of a division by zero.
  entry.set("fullness", limit_ > 0 ? static_cast<double>(blob.packedSize) / static_cast<double>(limit_) : 0.0)
      .set("dictChecksum", common::toHex(head->dictChecksum))
      .set("blocks", std::move(blocks));

  // 1. The blob (each blob of a unit) under a temporary name.
  std::vector<std::string> temps, placed;
  // Hands back the error it was given, so callers can return its result directly. Suppose the
  // second move of a three-blob unit fails: temps holds an empty string and two names, placed
  // holds the first target, and all of these are unlinked. Unlinking the empty string just fails
  // without effect. Pass listed as true only once the entry is in blobs_, or an earlier blob's
  // entry would be dropped.
  const auto undo = [&](const common::Error& e, const std::string& manifestTmp, bool listed) {
    for (const auto& t : temps) ::unlink(t.c_str());
    for (const auto& f : placed) ::unlink(f.c_str());
    if (!manifestTmp.empty()) ::unlink(manifestTmp.c_str());
    if (listed) blobs_.pop_back();
    return e;
  };
  if (auto e = step(ManifestStep::BlobTemp)) return e;
  for (size_t i = 0; i < k; ++i) {
    auto tmp = writeTemp(dir_ + "/" + files[i], parts[i]);
    if (!tmp) return undo(tmp.error(), {}, false);
    temps.push_back(std::move(tmp).value());
  }
  // 2. The manifest that lists it, under a temporary name.
  blobs_.push_back(std::move(entry));
  // Marked incomplete until finish says otherwise, so a run that is killed leaves a manifest that
  // readers warn about.
  const std::string text = document(false);
  if (auto e = step(ManifestStep::ManifestTemp)) return undo(e, {}, true);
  auto manifestTmp = writeTemp(path(), common::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!manifestTmp) return undo(manifestTmp.error(), {}, true);
  // 3. The blobs into place, refusing a file of that name that appeared meanwhile.
  if (auto e = step(ManifestStep::BlobRename)) return undo(e, *manifestTmp, true);
  for (size_t i = 0; i < k; ++i) {
    const std::string target = dir_ + "/" + files[i];
    if (auto e = moveIntoPlace(temps[i], target, false)) return undo(e, *manifestTmp, true);
    // Recorded only after the move succeeded, so undo does not delete a file that already had this
    // name.
    placed.push_back(target);
    temps[i].clear();
  }
  // 4. The manifest into place; on failure the blobs go again.
  common::Error e = step(ManifestStep::ManifestRename);
  // Unlike the blobs, the manifest may replace an existing file, since each add rewrites the one
  // before.
  if (!e) e = moveIntoPlace(*manifestTmp, path(), true);
  // Does not go through undo because a blob that cannot be removed here would remain unlisted;
  // such failures are joined to the first error. No blob temporaries are left by now, as each has
  // been moved.
  if (e) {
    ::unlink(manifestTmp->c_str());
    blobs_.pop_back();
    std::vector<common::Error> errors = {e};
    for (const auto& f : placed) {
      if (auto r = removeIfExists(f)) errors.push_back(r);
    }
    return errors.size() == 1 ? e : common::Error::join(errors);
  }
  written_ = true;
  return {};
}

common::Error ManifestWriter::finish(bool complete) {
  // A complete run without blobs goes on and writes a manifest with an empty list. The rmdir
  // succeeds only on an empty folder, so anything else put there is kept.
  if (blobs_.empty() && !complete) {
    // Nothing to list: no manifest, and no folder when the run made it.
    if (madeDir_) ::rmdir(dir_.c_str());
    return {};
  }
  const std::string text = document(complete);
  if (auto e = writeOutput(path(), common::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true))
    return e;
  written_ = true;
  return {};
}

std::string ManifestWriter::document(bool complete) const {
  const Json doc = Json::object()
                       .set("format", kFormat)
                       .set("formatVersion", kFormatVersion)
                       .set("tool", "blobtool " BLOBCODEC_VERSION_STRING)
                       .set("complete", complete)
                       .set("limit", limit_)
                       .set("padded", padded_)
                       .set("blobs", Json(blobs_));
  return doc.dump() + "\n";
}

// Checks the header fields, then each entry, then the folder itself, and returns nothing unless
// all of them pass. File contents are not read here; sizes and digests are compared later, in
// readBlobInput.
common::Result<std::vector<ManifestEntry>> readManifest(const std::string& dir, std::string_view cmd) {
  const std::string path = dir + "/" + kManifestName;
  struct stat st {};
  // Only gives a clearer message when there is no manifest; readRegularFile decides whether what
  // is there may be read.
  if (::stat(path.c_str(), &st) != 0) {
    return common::errorf("{} has no {}; name its blob files instead", dir, kManifestName);
  }
  auto text = readRegularFile(path);
  if (!text) return text.error();
  auto doc = Json::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!doc) return common::Error::wrap(path + ": ", doc.error());
  const auto bad = [&](std::string_view what) { return common::errorf("{}: {}", path, what); };
  const Json* format = doc->find("format");
  if (!format || !format->isString() || format->asString() != kFormat) return bad("not a blobtool manifest");
  const Json* version = doc->find("formatVersion");
  if (!version || !version->isInt() || version->asInt() != kFormatVersion) return bad("unknown manifest version");
  const Json* blobs = doc->find("blobs");
  if (!blobs || !blobs->isArray()) return bad("no list of blobs");
  std::vector<ManifestEntry> out;
  std::set<std::string> listed;
  // One file of an entry: a plain name in the folder, listed once, in its
  // place (want), with its size and SHA-256.
  const auto fileOf = [&](const Json& f, const std::string& want) -> common::Result<ManifestEntry> {
    const Json* file = f.find("file");
    const Json* sha = f.find("sha256");
    const Json* size = f.find("size");
    if (!file || !file->isString() || !sha || !sha->isString() || !size || !size->isInt()) {
      return bad("a blob entry lacks its file, size or sha256");
    }
    if (!isPlainName(file->asString())) {
      return bad(fmt::format("blob file {} is not a plain name in the folder", jsonQuote(file->asString())));
    }
    if (sha->asString().size() != kSha256HexSize || !isLowerHex(sha->asString())) {
      return bad(fmt::format("{}: sha256 is not 64 lowercase hex digits", file->asString()));
    }
    const std::string& name = file->asString();
    // Tested before the position, so a second blob-000.bin is reported as a repeat rather than as
    // out of order.
    if (!listed.insert(name).second) return bad(fmt::format("{} is listed twice", name));
    if (name != want) {
      return bad(fmt::format("{} is listed where {} belongs: the entries are out of their index order", name, want));
    }
    return ManifestEntry{name, sha->asString(), size->asInt(), {}};
  };
  for (const auto& b : blobs->asArray()) {
    const Json* unit = b.find("unit");
    if (unit == nullptr) {
      // The entries accepted so far give the index, and a unit counts as one. After one plain blob
      // and one unit, the next plain entry must be blob-002.bin.
      auto e = fileOf(b, blobFileName(out.size()));
      if (!e) return e.error();
      out.push_back(std::move(e).value());
      continue;
    }
    // A unit: its EIP-4844 blobs, blob-NNN-0.bin, blob-NNN-1.bin, ...
    if (!unit->isArray() || unit->asArray().empty() ||
        unit->asArray().size() > static_cast<size_t>(packing::kMaxBlobsPerUnit)) {
      return bad("a unit is not a list of 1 to 6 blob files");
    }
    ManifestEntry entry;
    for (const auto& f : unit->asArray()) {
      // Parts gathered so far give the part number, so the files must run 0, 1, 2 without gaps.
      auto e = fileOf(f, unitFileName(out.size(), entry.unit.size()));
      if (!e) return e.error();
      entry.unit.push_back(std::move(e).value());
    }
    entry.file = entry.unit.front().file;
    out.push_back(std::move(entry));
  }
  // Every blob file in the folder is listed: a manifest that leaves one out
  // (or lists none) does not describe the folder.
  std::error_code ec;
  std::vector<std::string> unlisted;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Leftover temporary files start with a dot, so they do not make the folder unreadable.
    if (isBlobFileName(name) && !listed.count(name)) unlisted.push_back(name);
  }
  if (ec) return common::errorf("cannot list {}: {}", dir, ec.message());
  if (!unlisted.empty()) {
    std::sort(unlisted.begin(), unlisted.end());
    return common::errorf("{}: {} is in the folder but not in {}", dir, unlisted.front(), kManifestName);
  }
  const Json* complete = doc->find("complete");
  // Only a literal false warns; a manifest without the field is read silently.
  if (complete && complete->dump(0) == "false") {
    warning(cmd, fmt::format("the run that wrote {} did not finish; reading the {} it lists", dir,
                             counted(out.size(), "blob")));
  }
  return out;
}

common::Error checkManifestEntry(const std::string& name, common::ByteView blob, const std::string& sha256,
                                 int64_t size) {
  // An empty digest marks input named directly, for which there is nothing to compare.
  if (sha256.empty()) return {};
  // The cheap comparison comes first, so a truncated file is reported by its length without
  // hashing.
  if (static_cast<int64_t>(blob.size()) != size) {
    return common::errorf("{}: {} bytes instead of the {} the manifest lists: the blob is damaged or was replaced",
                          name, blob.size(), size);
  }
  const std::string got = common::toHex(common::Sha256::digest(blob));
  if (got != sha256) {
    return common::errorf("{}: SHA-256 {} differs from {} in the manifest: the blob is damaged or was replaced", name,
                          got, sha256);
  }
  return {};
}

// For a unit, the outer digest stays empty and each part carries its own, so checking happens per
// file.
BlobInput inputOf(const std::string& dir, const ManifestEntry& e) {
  BlobInput in{dir + "/" + e.file, e.sha256, e.size, {}};
  for (const auto& part : e.unit) in.unit.push_back({dir + "/" + part.file, part.sha256, part.size, {}});
  return in;
}

// Folders expand by their manifest whatever the value of unit; only files named directly are
// grouped. With unit 3 and files a, b, c, d, the first three form one input and d causes the error
// from partial.
common::Result<std::vector<BlobInput>> blobInputs(const std::vector<std::string>& args, int unit,
                                                  std::string_view cmd) {
  std::vector<BlobInput> out;
  BlobInput group;  // the files of the unit being gathered
  // Reads the first gathered file, so call it only while group.unit is not empty.
  const auto partial = [&] {
    return common::errorf("--blobs-per-unit {}: the files from {} on are not a whole unit of {}", unit,
                          group.unit.front().path, unit);
  };
  for (const auto& a : args) {
    std::error_code ec;
    // The stdin argument is excluded first, so a folder of that name is not picked up. If the test
    // itself fails, the argument is treated as a file and the error appears on reading.
    if (a != kStdio && std::filesystem::is_directory(a, ec)) {
      // A folder may not interrupt a group, since its blobs would fall between files of the same
      // unit.
      if (!group.unit.empty()) return partial();
      auto m = readManifest(a, cmd);
      if (!m) return m.error();
      for (auto& e : *m) out.push_back(inputOf(a, e));
    } else if (unit > 0) {
      group.unit.push_back({a, {}, -1, {}});
      if (static_cast<int>(group.unit.size()) == unit) {
        group.path = group.unit.front().path;
        out.push_back(std::move(group));
        // The move leaves group in an unspecified state, so it is reset before the next unit
        // starts.
        group = {};
      }
    } else {
      out.push_back({a, {}, -1, {}});
    }
  }
  if (!group.unit.empty()) return partial();
  return out;
}

common::Result<common::Bytes> readBlobInput(const BlobInput& in) {
  // Must be tested before the digest: a unit's own sha256 is empty, and it would otherwise be read
  // as a single unchecked file. The recursion ends after one level, as parts have no unit of their
  // own.
  if (!in.unit.empty()) {
    // The blobs of a unit, each read as a blob alone, joined in order.
    common::Bytes joined;
    for (const auto& part : in.unit) {
      auto bytes = readBlobInput(part);
      if (!bytes) return bytes.error();
      joined.insert(joined.end(), bytes->begin(), bytes->end());
    }
    auto blob = packing::JoinUnit(joined);
    if (!blob) return common::Error::wrap(inputName(in.path) + ": ", blob.error());
    return blob;
  }
  if (in.sha256.empty()) return readInput(in.path);
  auto blob = readRegularFile(in.path);
  if (!blob) {
    struct stat st {};
    // Runs only after the read failed, to explain why. It takes lstat because stat would follow
    // the link and report on its target.
    if (::lstat(in.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return common::errorf("{} is a symbolic link: a manifest lists only the files in its own folder", in.path);
    }
    return blob.error();
  }
  if (auto e = checkManifestEntry(in.path, *blob, in.sha256, in.size)) return e;
  return blob;
}

}  // namespace blobtool

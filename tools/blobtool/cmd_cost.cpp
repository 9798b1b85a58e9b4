// SPDX-License-Identifier: Apache-2.0
// blobtool cost: what a compress run's blobs cost to publish, as blobs and as
// calldata, per blob, per block and per transaction, at given fees.
//
// Input: folders of compress runs (the blobs their manifest lists, each
// checked against its SHA-256, with the blocks of each blob; a unit of K
// blobs counts as K blobs in one transaction) or blob files.
// The bytes a blob carries are the file without its trailing zero words (the
// padding of --pad or of a unit), so a padded and an unpadded blob cost the
// same as calldata. A block's part of its blob's cost is its share of the
// packed bytes: the growth of the packed blob its Write made (a Write that
// shrank the blob, by recompressing it, counts as zero), so the parts add up
// to the blob's cost exactly. The formulas are in fees.hpp.
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "command.hpp"
#include "common/error.hpp"
#include "common/file.hpp"
#include "fees.hpp"
#include "json.hpp"
#include "manifest.hpp"
#include "options.hpp"
#include "output.hpp"

namespace blobtool {
namespace {

using fees::Wei;

constexpr const char* kName = "cost";

// One block as the manifest describes it. The number is kept as text, since it is only printed or
// passed on and never used in arithmetic.
struct CostBlock {
  std::string number;
  // Stays 0 when the manifest has no integer here; perTx then gives 0 instead of dividing.
  int64_t transactions = 0;
  int64_t packedBytes = 0;  // growth of the packed blob; -1 when unknown
};

// One input file, which can stand for several EIP-4844 blobs sent in one transaction. The blob
// route is priced from the blob count and the calldata route from the bytes.
struct CostBlob {
  std::string name;
  int64_t blobs = 0;  // EIP-4844 blobs it takes
  // Held after addBlob has cut the trailing zero words, so the size can be below that of the file.
  common::Bytes bytes;
  std::vector<CostBlock> blocks;
};

// The blocks of each blob a folder's manifest lists, in order; a blob with
// no usable block list gets none.
common::Result<std::vector<std::vector<CostBlock>>> manifestBlocks(const std::string& dir) {
  // The manifest must have a "blobs" array, because the pointer that find returns is used directly
  // below. costInputs first runs readManifest on the same folder and stops at its error.
  auto text = common::readFile(dir + "/" + kManifestName);
  if (!text) return text.error();
  auto doc = Json::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!doc) return doc.error();
  std::vector<std::vector<CostBlock>> out;
  for (const auto& b : doc->find("blobs")->asArray()) {
    std::vector<CostBlock> blocks;
    const Json* list = b.find("blocks");
    // A missing or malformed list leaves the vector empty, yet it is still pushed below. Without
    // that entry, later lists would move down by one and be matched with the wrong blobs.
    if (list && list->isArray()) {
      for (const auto& k : list->asArray()) {
        CostBlock c;
        const Json* number = k.find("number");
        // Accepts a number written as a JSON string or as a plain value; anything but a string is
        // kept as its JSON text.
        if (number) c.number = number->isString() ? number->asString() : number->dump(0);
        const Json* txs = k.find("transactions");
        if (txs && txs->isInt()) c.transactions = txs->asInt();
        const Json* packed = k.find("packedBytes");
        // A missing or non-integer growth becomes -1 rather than 0, because 0 is a valid growth.
        // blockCosts gives up the whole blob's split when it meets a negative value.
        c.packedBytes = packed && packed->isInt() ? packed->asInt() : -1;
        blocks.push_back(std::move(c));
      }
    }
    out.push_back(std::move(blocks));
  }
  return out;
}

// A blob's EIP-4844 blob count (blobs, or 0: as many as its bytes need) and
// the bytes it carries.
common::Error addBlob(std::vector<CostBlob>& out, const std::string& name, common::Bytes bytes, int64_t blobs,
                      std::vector<CostBlock> blocks) {
  if (static_cast<int64_t>(bytes.size()) > fees::kMaxBlobFile) {
    return common::errorf("{}: {} bytes, more than the {} a blob file can hold", name, bytes.size(),
                          fees::kMaxBlobFile);
  }
  CostBlob c;
  c.name = name;
  // Rounds up, at one blob gas per byte of blob space: 131073 bytes give (131073 + 131071) /
  // 131072 = 2 blobs. An empty file would give 0, so the minimum of 1 applies. The count is taken
  // before the padding is cut, because padding takes up blob space too.
  c.blobs = blobs > 0 ? blobs
                      : std::max<int64_t>(
                            1, (static_cast<int64_t>(bytes.size()) + fees::kGasPerBlob - 1) / fees::kGasPerBlob);
  // Only a file made of whole 32-byte words is trimmed; one of, say, 100 bytes is kept as it is,
  // zeros included.
  if (bytes.size() % 32 == 0) {
    size_t end = bytes.size();
    // Goes back one word at a time and stops at the first that holds a non-zero byte: 96 bytes
    // whose last two words are zero go from 96 to 64 to 32. Zeros inside the last kept word stay.
    // The test for 32 keeps the range inside the buffer, and a file of only zeros ends up empty.
    while (end >= 32 && std::all_of(bytes.begin() + static_cast<long>(end) - 32, bytes.begin() + static_cast<long>(end),
                                    [](uint8_t x) { return x == 0; })) {
      end -= 32;
    }
    bytes.resize(end);
  }
  c.bytes = std::move(bytes);
  c.blocks = std::move(blocks);
  out.push_back(std::move(c));
  return {};
}

// Turns the arguments into one flat list, in the order given, with a folder expanding to all the
// blobs of its manifest. The first error ends the whole run, so no total is ever made from part of
// the inputs.
common::Result<std::vector<CostBlob>> costInputs(const std::vector<std::string>& args) {
  std::vector<CostBlob> out;
  for (const auto& a : args) {
    std::error_code ec;
    // The stdin name is tested first, so it is not taken for a folder of that name. With the error
    // code, is_directory returns false on failure instead of throwing, and readInput then reports
    // a path that does not exist.
    if (a != kStdio && std::filesystem::is_directory(a, ec)) {
      auto entries = readManifest(a, "cost");
      if (!entries) return entries.error();
      auto blocks = manifestBlocks(a);
      if (!blocks) return blocks.error();
      // Entries and block lists come from two readings of the same manifest and are paired by
      // index alone, so both must keep the order of its "blobs" array.
      for (size_t i = 0; i < entries->size(); ++i) {
        const auto& e = (*entries)[i];
        auto bytes = readBlobInput(inputOf(a, e));
        if (!bytes) return bytes.error();
        auto list = i < blocks->size() ? (*blocks)[i] : std::vector<CostBlock>{};
        // The unit's size is the blob count. An entry without a unit gives 0, which tells addBlob
        // to derive the count from the bytes.
        const auto k = static_cast<int64_t>(e.unit.size());
        if (auto err = addBlob(out, a + "/" + e.file, std::move(bytes).value(), k, std::move(list))) return err;
      }
    } else {
      auto bytes = readInput(a);
      if (!bytes) return bytes.error();
      // A lone file has no manifest, so its blob count comes from its size and it gets no
      // per-block lines.
      if (auto err = addBlob(out, inputName(a), std::move(bytes).value(), 0, {})) return err;
    }
  }
  return out;
}

struct Fees {
  // Held in wei, though the option is typed in gwei: 12.5 becomes 12500000000.
  Wei base = 0;      // per gas
  Wei blobBase = 0;  // per blob gas
};

// The prices of publishing the same data. The first two differ only in the blob base fee they use,
// and runCost also uses this type for its running totals.
struct Route {
  Wei blob = 0;       // blob gas at the blob base fee, and the carrying transaction
  Wei atReserve = 0;  // the same with the blob base fee at EIP-7918's level
  Wei calldata = 0;
};

// The carrying transaction is paid once per file, however many blobs it takes. With a base fee of
// 12.5 gwei and a blob base fee of 1 gwei, one blob costs 131072 + 21000 x 12.5 = 393572 gwei. At
// the reserve it is 8192 x 12.5 + 262500 = 364900 gwei.
Route routeOf(const CostBlob& b, const fees::Calldata& cd, const Fees& f) {
  Route r;
  const Wei carry = f.base * fees::kTxGas;
  r.blob = f.blobBase * static_cast<uint64_t>(fees::blobGas(b.blobs)) + carry;
  r.atReserve = fees::reservePerBlob(f.base) * static_cast<uint64_t>(b.blobs) + carry;
  r.calldata = f.base * static_cast<uint64_t>(cd.gas);
  return r;
}

// For display only: amounts stay integers everywhere else, and the conversion to double here may
// round. The divisor is zero when, for instance, both fees are zero.
std::string ratio(Wei a, Wei b) {
  if (b == 0) return "-";
  return fmt::format("{:.3g}", static_cast<double>(a) / static_cast<double>(b));
}

Json ratioJson(Wei a, Wei b) { return b == 0 ? Json() : Json(static_cast<double>(a) / static_cast<double>(b)); }

// Per block: its share of the blob's two routes, and that share per transaction.
struct BlockCost {
  Wei blob = 0, calldata = 0;
};

// The result is either empty or has one entry for each block, in the same order. Callers rely on
// this to use one index for both lists.
std::vector<BlockCost> blockCosts(const CostBlob& b, const Route& r) {
  std::vector<BlockCost> out;
  int64_t whole = 0;
  for (const auto& k : b.blocks) {
    // One unknown growth voids the split for the whole blob, since the sum would be too small and
    // the other blocks would be charged too much.
    if (k.packedBytes < 0) return {};
    whole += k.packedBytes;
  }
  // Covers a blob without blocks as well as one whose growths are all zero; there is nothing to
  // divide by in either case.
  if (whole == 0) return {};
  int64_t at = 0;
  for (const auto& k : b.blocks) {
    // Each block is passed as a stretch of the running sum, not as a bare size, so neighbours
    // share a boundary and the last one ends at the whole. Growths of 300, 0 and 100 become 0 to
    // 300, 300 to 300 and 300 to 400, out of 400.
    const int64_t next = at + k.packedBytes;
    out.push_back({fees::share(r.blob, at, next, whole), fees::share(r.calldata, at, next, whole)});
    at = next;
  }
  return out;
}

// Integer division drops the remainder: 10 wei over 3 transactions is 3 each. Multiplying back can
// therefore give less than the block's cost.
Wei perTx(Wei v, int64_t txs) { return txs > 0 ? v / static_cast<uint64_t>(txs) : 0; }

// Checks the options, then the fees, then reads the inputs, and only then prints. Text goes out
// blob by blob, while the JSON is gathered and printed once at the end.
int runCost(const Args& args) {
  Options opt({"--base-fee", "--blob-base-fee"}, {"--json"});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  if (!opt.has("--base-fee") || !opt.has("--blob-base-fee") || opt.positional().empty()) {
    return usageError(kName, "need --base-fee GWEI, --blob-base-fee WEI and at least one folder or blob");
  }
  Fees f;
  auto base = fees::parseGwei(opt.get("--base-fee"));
  if (!base) {
    return usageError(kName,
                      fmt::format("--base-fee needs gwei as a decimal (at most 9 decimals, at most {}), not '{}'",
                                  fees::gwei(fees::kMaxFeeWei), opt.get("--base-fee")));
  }
  auto blobBase = fees::parseWei(opt.get("--blob-base-fee"));
  if (!blobBase) {
    return usageError(kName, fmt::format("--blob-base-fee needs a whole number of wei (at most {}), not '{}'",
                                         fees::decimal(fees::kMaxFeeWei), opt.get("--blob-base-fee")));
  }
  f.base = *base;
  f.blobBase = *blobBase;
  // Everything is read before the first line is printed, so a bad input gives an error and no
  // partial report.
  auto inputs = costInputs(opt.positional());
  if (!inputs) return dataError(kName, inputs.error().text());

  const bool json = opt.has("--json");
  const Wei reserve = fees::reservePerBlob(f.base);
  // What a blob costs at the given blob base fee, in wei per blob, so it can be compared directly
  // with the reserve.
  const Wei market = f.blobBase * static_cast<uint64_t>(fees::kGasPerBlob);
  // The reserve per blob gas, base fee / 16, in ten-thousandths of a wei (exact).
  const Wei reserveGasE4 = reserve * 10000 / static_cast<uint64_t>(fees::kGasPerBlob);
  // Writes the fraction only when there is one. A base fee of 1 wei makes the reserve 8192 wei per
  // blob, hence 8192 x 10000 / 131072 = 625 and the text 0.0625; a base fee of 16 wei gives
  // exactly 1. Four decimals are enough, because a sixteenth is 0.0625.
  const std::string reserveGas = reserveGasE4 % 10000 == 0
                                     ? fees::decimal(reserveGasE4 / 10000)
                                     : fees::decimal(reserveGasE4 / 10000) + "." + [&] {
                                         // The padding keeps the leading zeros, without which 625
                                         // would read as .625 instead of .0625. The loop that
                                         // strips trailing zeros ends before the string is empty,
                                         // since this branch runs only for a non-zero remainder.
                                         std::string s = fmt::format("{:04}", static_cast<int>(reserveGasE4 % 10000));
                                         while (s.back() == '0') s.pop_back();
                                         return s;
                                       }();
  // Equality does not count as binding. At 12.5 gwei and 1 gwei the market is 131072 gwei against
  // a reserve of 102400 gwei, which is 1.28 times as much, so the flag is false.
  const bool binding = market < reserve;
  if (!json) {
    fmt::print("fees: base fee {} gwei, blob base fee {} wei ({} gwei) per blob gas\n", fees::gwei(f.base),
               fees::decimal(f.blobBase), fees::gwei(f.blobBase));
    fmt::print(
        "reserve (EIP-7918): 2^13 x base fee = {} gwei per blob, {} wei per blob gas; the market, {} gwei per "
        "blob, is {}x the reserve{}\n",
        fees::gwei(reserve), reserveGas, fees::gwei(market), ratio(market, reserve),
        binding ? " (below it: the blob base fee cannot stay there)" : "");
  }
  Json blobs = Json::array();
  Route total;
  int64_t totalBlobs = 0, totalBytes = 0, totalTxs = 0, totalGas = 0;
  for (const auto& b : *inputs) {
    // Works on the trimmed bytes, so padding adds nothing to the calldata route, while the blob
    // route still pays for each whole blob.
    const auto cd = fees::calldataFor(b.bytes);
    const Route r = routeOf(b, cd, f);
    total.blob += r.blob;
    total.atReserve += r.atReserve;
    total.calldata += r.calldata;
    totalBlobs += b.blobs;
    totalBytes += cd.bytes;
    // Counts the transactions needed to carry the bytes as calldata, not the transactions inside
    // the blocks.
    totalTxs += cd.transactions;
    totalGas += cd.gas;
    const auto perBlock = blockCosts(b, r);
    if (!json) {
      fmt::print("{}: {} blob{}, {} bytes ({} zero)\n", b.name, b.blobs, b.blobs == 1 ? "" : "s", cd.bytes,
                 cd.zeroBytes);
      fmt::print("  blob route:     {} gwei ({} blob gas x {} wei + {} gas x {} gwei); at the reserve {} gwei\n",
                 fees::gwei(r.blob), fees::blobGas(b.blobs), fees::decimal(f.blobBase), fees::kTxGas,
                 fees::gwei(f.base), fees::gwei(r.atReserve));
      fmt::print(
          "  calldata route: {} gwei ({} tokens, {} transaction{}, {} gas at the floor; standard {}); {}x the blob "
          "route\n",
          fees::gwei(r.calldata), cd.tokens, cd.transactions, cd.transactions == 1 ? "" : "s", cd.gas, cd.standardGas,
          ratio(r.calldata, r.blob));
      // Runs over the computed costs and not over the blocks, so a blob whose split is unknown
      // prints no block lines even if its manifest names blocks.
      for (size_t i = 0; i < perBlock.size(); ++i) {
        const auto& k = b.blocks[i];
        fmt::print("    block {}: {} bytes, {} txs: blob {} gwei ({} per tx), calldata {} gwei ({} per tx)\n", k.number,
                   k.packedBytes, k.transactions, fees::gwei(perBlock[i].blob),
                   fees::gwei(perTx(perBlock[i].blob, k.transactions)), fees::gwei(perBlock[i].calldata),
                   fees::gwei(perTx(perBlock[i].calldata, k.transactions)));
      }
    }
    Json blocks = Json::array();
    for (size_t i = 0; i < perBlock.size(); ++i) {
      const auto& k = b.blocks[i];
      // Amounts are strings because many JSON readers hold numbers as doubles, which are exact
      // only up to 2^53, about 9.0e15. One blob at 100 gwei per blob gas is already about 1.3e16
      // wei. Counts and byte sizes stay numbers.
      blocks.push(Json::object()
                      .set("number", decimalJson(k.number))
                      .set("transactions", k.transactions)
                      .set("packedBytes", k.packedBytes)
                      .set("blobRouteWei", fees::decimal(perBlock[i].blob))
                      .set("blobRoutePerTxWei", fees::decimal(perTx(perBlock[i].blob, k.transactions)))
                      .set("calldataRouteWei", fees::decimal(perBlock[i].calldata))
                      .set("calldataRoutePerTxWei", fees::decimal(perTx(perBlock[i].calldata, k.transactions))));
    }
    blobs.push(Json::object()
                   .set("file", b.name)
                   .set("blobs", b.blobs)
                   .set("bytes", cd.bytes)
                   .set("zeroBytes", cd.zeroBytes)
                   .set("blobGas", fees::blobGas(b.blobs))
                   .set("blobRouteWei", fees::decimal(r.blob))
                   .set("atReserveWei", fees::decimal(r.atReserve))
                   .set("calldata", Json::object()
                                        .set("tokens", cd.tokens)
                                        .set("transactions", cd.transactions)
                                        .set("standardGas", cd.standardGas)
                                        .set("floorGas", cd.floorGas)
                                        .set("gas", cd.gas))
                   .set("calldataRouteWei", fees::decimal(r.calldata))
                   .set("calldataOverBlob", ratioJson(r.calldata, r.blob))
                   .set("blocks", std::move(blocks)));
  }
  if (json) {
    // The overall ratio is taken from the summed costs, so expensive blobs weigh more than they
    // would in an average of the ratios per blob.
    fmt::print("{}\n", Json::object()
                           .set("baseFeeWei", fees::decimal(f.base))
                           .set("blobBaseFeeWei", fees::decimal(f.blobBase))
                           .set("gasPerBlob", fees::kGasPerBlob)
                           .set("reserve", Json::object()
                                               .set("perBlobWei", fees::decimal(reserve))
                                               .set("perBlobGasWei", reserveGas)
                                               .set("marketOverReserve", ratioJson(market, reserve))
                                               .set("binding", binding))
                           .set("blobs", std::move(blobs))
                           .set("total", Json::object()
                                             .set("blobs", totalBlobs)
                                             .set("bytes", totalBytes)
                                             .set("blobRouteWei", fees::decimal(total.blob))
                                             .set("atReserveWei", fees::decimal(total.atReserve))
                                             .set("calldataTransactions", totalTxs)
                                             .set("calldataGas", totalGas)
                                             .set("calldataRouteWei", fees::decimal(total.calldata))
                                             .set("calldataOverBlob", ratioJson(total.calldata, total.blob)))
                           .dump());
  } else {
    fmt::print(
        "total: {} blob{}, {} bytes: blob route {} gwei ({} ETH), at the reserve {} gwei; calldata route {} gwei ({} "
        "ETH, {} transactions, {} gas), {}x the blob route\n",
        totalBlobs, totalBlobs == 1 ? "" : "s", totalBytes, fees::gwei(total.blob), fees::eth(total.blob),
        fees::gwei(total.atReserve), fees::gwei(total.calldata), fees::eth(total.calldata), totalTxs, totalGas,
        ratio(total.calldata, total.blob));
  }
  return kExitOk;
}

const Registrar reg(
    {kName, "what blobs cost to publish: as blobs, at EIP-7918's reserve, as calldata",
     "usage: blobtool cost --base-fee GWEI --blob-base-fee WEI [--json] DIR|BLOB...\n\n"
     "Prints, per blob, per block and in total, what publishing a compress run's\n"
     "blobs costs at the given fees. DIR is a compress run's folder (the blobs its\n"
     "manifest lists, checked against their SHA-256, and their blocks); a BLOB\n"
     "file counts alone (- reads one from stdin). The bytes a blob carries are its\n"
     "file without trailing zero words. Amounts are exact, in gwei (wei in --json).\n\n"
     "  blob route (EIP-4844)   131072 blob gas per blob x blob base fee\n"
     "                          + 21000 gas x base fee for the carrying transaction\n"
     "  reserve (EIP-7918)      BLOB_BASE_COST = 2^13: while 2^13 x base fee exceeds\n"
     "                          131072 x blob base fee, the blob base fee is not let\n"
     "                          fall; its floor is 2^13 x base fee per blob\n"
     "                          (base fee / 16 per blob gas)\n"
     "  calldata route          tokens = zero bytes + 4 x non-zero bytes (EIP-7623);\n"
     "                          gas = 21000 per transaction + max(4 x tokens,\n"
     "                          10 x tokens): the floor, 10/40 gas per zero/non-zero\n"
     "                          byte, for data without execution; each transaction at\n"
     "                          most 2^24 gas (EIP-7825), so the bytes take as many\n"
     "                          transactions as that cap needs; x base fee\n"
     "  per block               the block's share of its blob's packed bytes (the\n"
     "                          growth its Write made) of each route; per transaction\n"
     "                          that share over the block's transactions\n\n"
     "  --base-fee GWEI     execution base fee per gas, in gwei (decimals allowed: 0.5)\n"
     "  --blob-base-fee WEI blob base fee per blob gas, in wei\n"
     "  --json              print one JSON document (amounts as decimal strings of wei)\n\n"
     "example:\n"
     "  $ blobtool compress --dict samples/dict.bin --limit 131072 --drop-blob-txs -f -o out samples/blocks/*.rlp\n"
     "  $ blobtool cost --base-fee 12.5 --blob-base-fee 1000000000 out\n",
     runCost});

}  // namespace
}  // namespace blobtool

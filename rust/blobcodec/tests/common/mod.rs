// SPDX-License-Identifier: Apache-2.0
//! The mainnet fixtures of the repository and an RLP reader for checking blocks.
#![allow(dead_code)]

use blobcodec::{Error, Squeezer, DEFAULT_LIMIT};
use std::collections::BTreeMap;
use std::path::PathBuf;

pub fn fixtures() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../tests/fixtures")
}

pub fn dict_path() -> PathBuf {
    fixtures().join("dict/dict.bin")
}

/// Larger than the compressor takes in one piece: it fits no blob.
pub const TOO_BIG: &str = "19426586.rlp";

pub struct TxSender {
    pub tx_type: u8,
    pub sender: String,
}

/// senders.txt: per block file, the type and sender of each transaction.
pub fn senders() -> BTreeMap<String, Vec<TxSender>> {
    let text = std::fs::read_to_string(fixtures().join("mainnet/senders.txt")).unwrap();
    let mut out: BTreeMap<String, Vec<TxSender>> = BTreeMap::new();
    for line in text.lines() {
        if line.starts_with('#') || line.trim().is_empty() {
            continue;
        }
        let f: Vec<&str> = line.split_whitespace().collect();
        out.entry(f[0].to_string())
            .or_default()
            .push(TxSender { tx_type: f[2].parse().unwrap(), sender: f[3].to_string() });
    }
    out
}

/// The block files the compressor carries whole (no blob or EIP-7702
/// transactions), and those with blob transactions.
pub fn block_files() -> (Vec<String>, Vec<String>) {
    let (mut plain, mut blob_txs) = (Vec::new(), Vec::new());
    for (file, txs) in senders() {
        let max = txs.iter().map(|t| t.tx_type).max().unwrap_or(0);
        if max < 3 {
            plain.push(file);
        } else if max == 3 {
            blob_txs.push(file);
        }
    }
    (plain, blob_txs)
}

pub fn read_block(file: &str) -> Vec<u8> {
    std::fs::read(fixtures().join("mainnet").join(file)).unwrap()
}

/// The plain blocks that fit a blob.
pub fn round_trip_blocks() -> (Vec<String>, Vec<Vec<u8>>) {
    let files: Vec<String> = block_files().0.into_iter().filter(|f| f != TOO_BIG).collect();
    let blocks = files.iter().map(|f| read_block(f)).collect();
    (files, blocks)
}

/// Fills blobs as a batcher does, closing a batch after the second block.
pub fn fill_blobs(blocks: &[Vec<u8>], limit: i64, threads: usize) -> Result<Vec<Vec<u8>>, Error> {
    let mut s = Squeezer::new(dict_path(), limit)?;
    if threads != 1 {
        s.set_recovery_threads(threads)?;
    }
    let mut blobs = Vec::new();
    for (i, block) in blocks.iter().enumerate() {
        if i == 2 {
            s.start_new_batch()?;
        }
        if s.write(block)? {
            continue;
        }
        blobs.push(s.blob()?);
        s.reset()?;
        assert!(s.write(block)?, "block {} does not fit an empty blob", i);
    }
    blobs.push(s.blob()?);
    Ok(blobs)
}

pub fn must_fill(blocks: &[Vec<u8>]) -> Vec<Vec<u8>> {
    fill_blobs(blocks, DEFAULT_LIMIT, 1).unwrap()
}

/// A decoded RLP value.
#[derive(Debug, PartialEq, Eq, Clone)]
pub enum Rlp {
    Bytes(Vec<u8>),
    List(Vec<Rlp>),
}

impl Rlp {
    pub fn list(&self) -> &[Rlp] {
        match self {
            Rlp::List(items) => items,
            Rlp::Bytes(_) => panic!("not a list"),
        }
    }
    pub fn bytes(&self) -> &[u8] {
        match self {
            Rlp::Bytes(b) => b,
            Rlp::List(_) => panic!("not a byte string"),
        }
    }
}

/// The RLP item at off: (is list, payload start, item end).
pub fn item_at(b: &[u8], off: usize) -> (bool, usize, usize) {
    let p = b[off] as usize;
    if p < 0x80 {
        return (false, off, off + 1);
    }
    let list = p >= 0xc0;
    let mut len = p - if list { 0xc0 } else { 0x80 };
    let mut start = off + 1;
    if len >= 56 {
        let size = len - 55;
        len = b[off + 1..off + 1 + size].iter().fold(0, |a, &c| a << 8 | c as usize);
        start += size;
    }
    assert!(start + len <= b.len(), "RLP item at {} runs past its end", off);
    (list, start, start + len)
}

pub fn rlp_decode(b: &[u8]) -> Rlp {
    let (v, end) = decode_at(b, 0);
    assert_eq!(end, b.len(), "bytes after the RLP value");
    v
}

fn decode_at(b: &[u8], off: usize) -> (Rlp, usize) {
    let (list, start, end) = item_at(b, off);
    if !list {
        return (Rlp::Bytes(b[start..end].to_vec()), end);
    }
    let mut items = Vec::new();
    let mut p = start;
    while p < end {
        let (v, next) = decode_at(&b[..end], p);
        items.push(v);
        p = next;
    }
    (Rlp::List(items), end)
}

/// The type and field list of a transaction as it sits in a block body.
pub fn tx_fields(tx: &Rlp) -> (u8, Vec<Rlp>) {
    match tx {
        Rlp::List(items) => (0, items.clone()),
        Rlp::Bytes(b) => (b[0], rlp_decode(&b[1..]).list().to_vec()),
    }
}

/// The first transaction of a block: the RLP item as it sits in the body.
pub fn raw_tx(block: &[u8]) -> &[u8] {
    let (_, body, _) = item_at(block, 0);
    let (_, _, header_end) = item_at(block, body);
    let (_, txs, _) = item_at(block, header_end);
    let (_, _, first_end) = item_at(block, txs);
    &block[txs..first_end]
}

/// A big-endian number without its leading zero bytes.
pub fn trim(b: &[u8]) -> &[u8] {
    let n = b.iter().take_while(|&&c| c == 0).count();
    &b[n..]
}

/// A 0x-prefixed hex text as bytes.
pub fn hex(s: &str) -> Vec<u8> {
    let s = s.trim_start_matches("0x");
    (0..s.len()).step_by(2).map(|i| u8::from_str_radix(&s[i..i + 2], 16).unwrap()).collect()
}

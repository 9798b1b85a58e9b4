// SPDX-License-Identifier: Apache-2.0
//! The libraries' error codes on `Error`: one table of real failures.
mod common;

use blobcodec::{split_blocks, Error, ErrorCode, Expander, Squeezer, DEFAULT_LIMIT};
use common::*;

fn squeezer() -> Squeezer {
    Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap()
}

fn decompress(blob: &[u8], dicts: &[&str]) -> Result<(), Error> {
    let mut e = Expander::new()?;
    e.load_dictionaries(dicts)?;
    e.decompress(blob).map(|_| ())
}

fn fixture(name: &str) -> Vec<u8> {
    std::fs::read(fixtures().join(name)).unwrap()
}

#[test]
fn codes_of_real_failures() {
    let (plain, with_blob_txs) = block_files();
    let blob = must_fill(&[read_block(&plain[0])]).remove(0);
    let dict = dict_path();
    let dict = dict.to_str().unwrap();
    type Call<'a> = Box<dyn Fn() -> Result<(), Error> + 'a>;
    let mut cases: Vec<(&str, ErrorCode, Call)> = vec![
        ("limit below the smallest blob", ErrorCode::InvalidArgument, Box::new(|| Squeezer::new(dict, 10).map(|_| ()))),
        ("recovery threads out of range", ErrorCode::InvalidArgument, Box::new(|| squeezer().set_recovery_threads(0))),
        (
            "recovery threads past C's int",
            ErrorCode::InvalidArgument,
            Box::new(|| squeezer().set_recovery_threads(1 << 40)),
        ),
        (
            "missing dictionary file",
            ErrorCode::Dictionary,
            Box::new(|| Squeezer::new("/nonexistent/dict.bin", DEFAULT_LIMIT).map(|_| ())),
        ),
        (
            "dictionary path is a folder",
            ErrorCode::Dictionary,
            Box::new(|| Squeezer::new("/", DEFAULT_LIMIT).map(|_| ())),
        ),
        (
            "dictionary bytes too large",
            ErrorCode::Dictionary,
            Box::new(|| Squeezer::from_dictionary_bytes(&vec![0u8; 4194305], DEFAULT_LIMIT).map(|_| ())),
        ),
        (
            "expander: missing dictionary file",
            ErrorCode::Dictionary,
            Box::new(|| decompress(&blob, &["/nonexistent/dict.bin"])),
        ),
        ("blob names an unknown dictionary", ErrorCode::DictionaryNotFound, Box::new(|| decompress(&blob, &[]))),
        ("bad RLP", ErrorCode::InvalidBlock, Box::new(|| squeezer().write(&[0xc3, 0x01, 0x02]).map(|_| ()))),
        (
            "blob transaction",
            ErrorCode::InvalidBlock,
            Box::new(|| squeezer().write(&read_block(&with_blob_txs[0])).map(|_| ())),
        ),
        (
            "block larger than any blob",
            ErrorCode::BlockTooLarge,
            Box::new(|| squeezer().write(&read_block(TOO_BIG)).map(|_| ())),
        ),
        (
            "estimate of a bad transaction",
            ErrorCode::InvalidBlock,
            Box::new(|| squeezer().worst_compressed_tx_size(&[0x05, 0xc0]).map(|_| ())),
        ),
        (
            "estimate input larger than any blob",
            ErrorCode::BlockTooLarge,
            Box::new(|| squeezer().raw_compressed_size(&vec![0u8; 262145]).map(|_| ())),
        ),
        ("corrupt blob", ErrorCode::CorruptBlob, Box::new(|| decompress(&fixture("blobs/corrupt.bin"), &[dict]))),
        (
            "stream of another version",
            ErrorCode::UnsupportedVersion,
            Box::new(|| decompress(&fixture("blobs/stream-v2.bin"), &[dict])),
        ),
    ];
    if cfg!(target_os = "linux") {
        // /proc/self/mem opens but cannot be read at offset 0.
        cases.push(("dictionary read fails", ErrorCode::Io, Box::new(|| decompress(&blob, &["/proc/self/mem"]))));
    }
    for (name, want, call) in &cases {
        let err = call().expect_err(name);
        assert_eq!(err.code(), Some(*want), "{}: {}", name, err);
        assert_eq!(ErrorCode::from_raw(want.raw()), *want);
    }
}

#[test]
fn own_failures_have_no_code_and_names_are_the_headers() {
    assert_eq!(split_blocks(b"\x82").unwrap_err().code(), None);
    let with_nul = format!("{}\0", dict_path().display());
    assert_eq!(Squeezer::new(with_nul, DEFAULT_LIMIT).unwrap_err().code(), None);
    assert_eq!(ErrorCode::DictionaryNotFound.to_string(), "dictionary not found for the blob");
    assert_eq!(ErrorCode::from_raw(6), ErrorCode::CorruptBlob);
    assert_eq!(ErrorCode::from_raw(99), ErrorCode::Unknown(99));
    assert_eq!(ErrorCode::Unknown(99).raw(), 99);
}

// SPDX-License-Identifier: Apache-2.0
mod common;

use blobcodec::{split_blocks, Error, Expander, Squeezer, DEFAULT_LIMIT};
use common::*;
use std::thread;

#[test]
fn mainnet_round_trip_field_by_field() {
    let (files, blocks) = round_trip_blocks();
    let blobs = must_fill(&blocks);
    assert!(blobs.len() >= 2, "{} blobs, want several", blobs.len());
    let mut e = Expander::new().unwrap();
    e.load_dictionaries(&[dict_path()]).unwrap();
    let mut back = Vec::new();
    for blob in &blobs {
        assert!(!blob.is_empty() && blob.len() <= DEFAULT_LIMIT as usize, "blob of {} bytes", blob.len());
        back.extend(e.decompress(blob).unwrap());
    }
    assert_eq!(back.len(), files.len());
    let all = senders();
    for (i, file) in files.iter().enumerate() {
        let want = rlp_decode(&blocks[i]);
        let got = rlp_decode(&back[i]);
        assert_eq!(got.list()[0].list()[11], want.list()[0].list()[11], "{}: timestamp", file);
        let (txs_got, txs_want) = (got.list()[1].list(), want.list()[1].list());
        let txs = &all[file];
        assert_eq!(txs_got.len(), txs_want.len(), "{}: transactions", file);
        assert_eq!(txs_got.len(), txs.len(), "{}: transactions in senders.txt", file);
        for j in 0..txs_got.len() {
            let (type_got, fields_got) = tx_fields(&txs_got[j]);
            let (type_want, fields_want) = tx_fields(&txs_want[j]);
            assert_eq!(type_got, type_want, "{} tx {}: type", file, j);
            assert_eq!(type_got, txs[j].tx_type, "{} tx {}: type in senders.txt", file, j);
            let n = fields_want.len() - 3;
            assert_eq!(fields_got.len(), fields_want.len(), "{} tx {}: fields", file, j);
            assert_eq!(fields_got[..n], fields_want[..n], "{} tx {}: signed fields differ", file, j);
            assert_eq!(
                trim(fields_got[n + 1].bytes()),
                trim(&hex(&txs[j].sender)),
                "{} tx {}: R is not the sender",
                file,
                j
            );
        }
    }
}

#[test]
fn blob_full_leaves_the_blob() {
    let (small, big) = (read_block("14764013.rlp"), read_block("17034870.rlp"));
    let mut s = Squeezer::new(dict_path(), 4096).unwrap();
    assert_eq!(s.can_write(&small), Ok(true));
    assert!(s.is_empty());
    assert_eq!(s.write(&small), Ok(true));
    let before = s.blob().unwrap();
    assert_eq!(s.can_write(&big), Ok(false));
    assert_eq!(s.write(&big), Ok(false));
    assert_eq!(s.blob().unwrap(), before, "a refused block changed the blob");
    assert_eq!(s.len(), before.len());
    s.reset().unwrap();
    assert_eq!(s.len(), 0);
    assert_eq!(s.blob().unwrap(), Vec::<u8>::new());

    let mut empty = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
    // A block that fits no blob of the limit is an error: "full" would loop forever.
    let err = empty.write(&read_block(TOO_BIG)).unwrap_err();
    assert!(err.text().starts_with("block does not fit an empty blob: it needs "), "{err}");
    assert_eq!(err.code(), Some(blobcodec::ErrorCode::BlockTooLarge));
    assert_eq!(empty.len(), 0);
}

#[test]
fn write_errors_carry_the_library_text() {
    let (_, with_blob_txs) = block_files();
    let cases: Vec<(&str, Vec<u8>, &str)> = vec![
        ("empty", vec![], "when decoding input RLP block: EOF"),
        (
            "not-a-block",
            vec![0xc3, 0x01, 0x02],
            "when decoding input RLP block: rlp: value size exceeds available input length",
        ),
        (
            "blob-transaction",
            read_block(&with_blob_txs[0]),
            "when re-encoding block for compression: could not encode transaction #139: sender address recovery failed: tx.chainID=1,",
        ),
    ];
    for (name, block, text) in cases {
        let mut s = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
        assert_eq!(s.write(&read_block("15537393.rlp")), Ok(true));
        let before = s.blob().unwrap();
        let err = s.write(&block).unwrap_err();
        assert!(err.to_string().starts_with(text), "{}: {}", name, err);
        let boxed: Box<dyn std::error::Error> = Box::new(err.clone());
        assert_eq!(boxed.to_string(), err.text());
        assert!(s.can_write(&block).is_err(), "{}: can_write", name);
        assert_eq!(s.blob().unwrap(), before, "{}: a failed write changed the blob", name);
        assert_eq!(s.write(&read_block("14764013.rlp")), Ok(true), "{}: unusable after an error", name);
    }
}

#[test]
fn estimates() {
    let block = read_block("15537394.rlp");
    let tx = raw_tx(&block);
    let mut s = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
    let worst = s.worst_compressed_block_size(&block).unwrap();
    assert_eq!(s.write(&block), Ok(true));
    assert!(!s.is_empty() && s.len() <= worst + 64, "blob of one block is {}, worst case {}", s.len(), worst);
    let n = s.worst_compressed_tx_size(tx).unwrap();
    assert!(n > 0 && n < tx.len(), "worst_compressed_tx_size = {} for a tx of {}", n, tx.len());
    let n = s.raw_compressed_size(&[0u8; 10000]).unwrap();
    assert!(n > 0 && n < 200, "raw_compressed_size(zeros) = {}", n);
    assert!(s.worst_compressed_block_size(&[1, 2]).is_err());
    assert!(s.worst_compressed_tx_size(&[0xc1]).is_err());
}

#[test]
fn wrong_dictionary_names_the_checksum() {
    let blob = must_fill(&[read_block("15537393.rlp")]).remove(0);
    let dict = std::fs::read(dict_path()).unwrap();
    let other: Vec<u8> = dict.iter().rev().copied().collect();
    let want = "dictionary not found: blob v1 needs the dictionary with checksum \
                036ced5403eea344ee6e3b2dc78f3555a71c9a1848dc693449d453252ccc692a";
    let mut e = Expander::new().unwrap();
    assert_eq!(e.decompress(&blob).unwrap_err().text(), want);
    e.add_dictionary(&other).unwrap();
    assert_eq!(e.decompress(&blob).unwrap_err().text(), want);
    assert_eq!(e.inspect(&blob).unwrap_err().text(), want);
    e.add_dictionary(&dict).unwrap();
    assert_eq!(e.decompress(&blob).unwrap().len(), 1);
    let doc = e.inspect(&blob).unwrap();
    let sender = &senders()["15537393.rlp"][0].sender;
    assert!(doc.starts_with("{\"version\":1") && doc.contains(&format!("\"sender\":\"{}\"", sender)), "{}", doc);
    let mut v1_head = vec![0x3f, 0xff, 0xc0];
    v1_head.resize(64, 0);
    for bad in [vec![], v1_head, vec![0; 100]] {
        assert!(e.decompress(&bad).is_err(), "decompress of {} bytes", bad.len());
    }
    assert_eq!(e.decompress(&blob).unwrap().len(), 1, "usable after an error");
}

#[test]
fn constructor_and_argument_errors_are_the_library_text() {
    let too_small = Squeezer::new(dict_path(), 0).unwrap_err();
    assert_eq!(too_small.text(), "blob limit 0 is too small: the smallest blob that can hold a block takes 64 bytes");
    let too_large = Squeezer::from_dictionary_bytes(&vec![0u8; (4 << 20) + 1], DEFAULT_LIMIT).unwrap_err();
    assert_eq!(too_large.text(), "dict size must be <= 4194304");
    let mut s = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
    for n in [0usize, 65, 1 << 40] {
        assert_eq!(
            s.set_recovery_threads(n).unwrap_err().text(),
            format!("recovery threads must be between 1 and 64, got {}", n)
        );
    }
    let missing = "/nonexistent/dict.bin";
    assert!(Squeezer::new(missing, DEFAULT_LIMIT).unwrap_err().text().contains(missing));
    let mut e = Expander::new().unwrap();
    assert!(e.load_dictionaries([missing]).unwrap_err().text().contains(missing));
    // C would read a path only up to the NUL and open another file.
    let with_nul = format!("{}\0.other", dict_path().display());
    assert!(Squeezer::new(&with_nul, DEFAULT_LIMIT).unwrap_err().text().contains("NUL"));
    assert!(e.load_dictionaries([&with_nul]).unwrap_err().text().contains("NUL"));
}

#[test]
fn split_blocks_cuts_a_file_of_blocks() {
    let (files, blocks) = round_trip_blocks();
    let joined: Vec<u8> = blocks[..3].concat();
    let got = split_blocks(&joined).unwrap();
    assert_eq!(got.len(), 3);
    for i in 0..3 {
        assert_eq!(got[i], &blocks[i][..], "{}", files[i]);
    }
    assert!(split_blocks(&joined[..joined.len() - 1]).is_err());
    assert!(split_blocks(b"\x82ab").is_err());
}

/// Two squeezers filled from two threads at once make the same blobs as one
/// alone; so do four recovery threads.
#[test]
fn two_threads_two_squeezers_make_the_same_blobs() {
    let (_, blocks) = round_trip_blocks();
    let want = must_fill(&blocks);
    let runs: Vec<_> = (0..2)
        .map(|_| {
            let blocks = blocks.clone();
            thread::spawn(move || fill_blobs(&blocks, DEFAULT_LIMIT, 1))
        })
        .collect();
    for run in runs {
        assert!(run.join().unwrap().unwrap() == want, "blobs differ");
    }
    assert!(fill_blobs(&blocks, DEFAULT_LIMIT, 4).unwrap() == want, "blobs differ on 4 recovery threads");

    // A squeezer made on one thread is filled on another.
    let s = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
    let block = blocks[0].clone();
    let s = thread::spawn(move || {
        let mut s = s;
        assert_eq!(s.write(&block), Ok(true));
        s
    })
    .join()
    .unwrap();
    assert!(!s.is_empty());
}

#[test]
fn squeezer_over_dictionary_bytes_makes_the_same_blob() {
    let block = read_block("14764013.rlp");
    let want = must_fill(std::slice::from_ref(&block)).remove(0);
    let mut s = Squeezer::from_dictionary_bytes(&std::fs::read(dict_path()).unwrap(), DEFAULT_LIMIT).unwrap();
    assert_eq!(s.write(&block), Ok(true));
    assert_eq!(s.blob().unwrap(), want);
}

#[test]
fn versions_agree() {
    assert_eq!(blobcodec::squeezer_version(), blobcodec::expander_version());
    assert!(!blobcodec::squeezer_version().is_empty());
}

#[test]
fn types_are_send_and_errors_std_errors() {
    fn send<T: Send>() {}
    send::<Squeezer>();
    send::<Expander>();
    let e: Box<dyn std::error::Error + Send + Sync> =
        Box::new(Error::clone(&Squeezer::new(dict_path(), 1).unwrap_err()));
    assert!(e.to_string().starts_with("blob limit 1 is too small"));
}

#[test]
fn warnings_go_to_the_sink_only() {
    use std::sync::{Arc, Mutex};
    let small = read_block("14764013.rlp");
    let warnings = Arc::new(Mutex::new(Vec::<String>::new()));
    let mut s = Squeezer::new(dict_path(), 4096).unwrap();
    assert_eq!(s.write(&small), Ok(true), "no sink: the warning goes nowhere");
    s.reset().unwrap();
    let into = Arc::clone(&warnings);
    s.set_warning_sink(move |w| into.lock().unwrap().push(w.to_string()));
    assert_eq!(s.write(&small), Ok(true));
    assert_eq!(warnings.lock().unwrap().len(), 1);
    let first = warnings.lock().unwrap()[0].clone();
    assert!(first.starts_with("block size is larger than the blob Limit"), "{}", first);
    s.set_warning_sink(|_| panic!("a sink that panics"));
    s.reset().unwrap();
    assert_eq!(s.write(&small), Ok(true), "the write goes on past a sink that panics");
    s.clear_warning_sink();
    s.reset().unwrap();
    assert_eq!(s.write(&small), Ok(true));
    assert_eq!(warnings.lock().unwrap().len(), 1);
}

#[test]
fn drop_blob_txs() {
    let file = "22162263.rlp";
    let with_blob_txs = read_block(file);
    let plain = read_block("15537394.rlp");
    let mut s = Squeezer::new(dict_path(), DEFAULT_LIMIT).unwrap();
    let (block, dropped) = s.drop_blob_txs(&with_blob_txs).unwrap();
    assert_eq!(dropped, 2);
    assert_eq!(s.write(&block), Ok(true));
    let mut e = Expander::new().unwrap();
    e.load_dictionaries([dict_path()]).unwrap();
    let back = rlp_decode(&e.decompress(&s.blob().unwrap()).unwrap()[0]);
    assert_eq!(back.list()[1].list().len(), senders()[file].len() - 2);
    assert_eq!(s.drop_blob_txs(&plain).unwrap(), (plain.clone(), 0));
    assert_eq!(s.drop_blob_txs(&[0xc3, 0x01, 0x02]).unwrap_err().code(), Some(blobcodec::ErrorCode::InvalidBlock));
}

// SPDX-License-Identifier: Apache-2.0
//! Fills blobs from RLP block files with the blobcodec crate, reads each one
//! back and checks that every block came back.
//!
//!     roundtrip DICT BLOCKS.rlp...
use blobcodec::{split_blocks, Expander, Squeezer, DEFAULT_LIMIT};
use std::error::Error;
use std::process::exit;

fn run(dict: &str, files: &[String]) -> Result<bool, Box<dyn Error>> {
    let mut data = Vec::new();
    for file in files {
        data.push(std::fs::read(file)?);
    }
    let mut blocks = Vec::new();
    for d in &data {
        blocks.extend(split_blocks(d)?);
    }
    let mut squeezer = Squeezer::new(dict, DEFAULT_LIMIT)?;
    let mut blobs = Vec::new();
    for block in &blocks {
        if !squeezer.write(block)? {
            blobs.push(squeezer.blob()?);
            squeezer.reset()?;
            if !squeezer.write(block)? {
                return Err("a block fits no empty blob".into());
            }
        }
    }
    blobs.push(squeezer.blob()?);
    let mut expander = Expander::new()?;
    expander.load_dictionaries([dict])?;
    let mut back = 0;
    for blob in &blobs {
        back += expander.decompress(blob)?.len();
    }
    println!("rust: {} blocks in {} blobs, {} read back", blocks.len(), blobs.len(), back);
    Ok(back == blocks.len())
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() < 3 {
        eprintln!("usage: {} DICT BLOCKS.rlp...", args[0]);
        exit(2);
    }
    match run(&args[1], &args[2..]) {
        Ok(true) => {}
        Ok(false) => exit(1),
        Err(e) => {
            eprintln!("error: {}", e);
            exit(1);
        }
    }
}

// SPDX-License-Identifier: Apache-2.0
//! The README's "From Rust" example, run from the crate's folder, and checked
//! word for word against the README.
use blobcodec::{split_blocks, Expander, Squeezer, DEFAULT_LIMIT};

fn readme_example() -> Result<(usize, usize), Box<dyn std::error::Error>> {
    // README: From Rust
    let mut squeezer = Squeezer::new("../../tests/fixtures/dict/dict.bin", DEFAULT_LIMIT)?;
    for name in ["14764013.rlp", "15537394.rlp"] {
        let data = std::fs::read(format!("../../tests/fixtures/mainnet/{}", name))?;
        for block in split_blocks(&data)? {
            if !squeezer.write(block)? {
                return Err("blob full: take squeezer.blob(), then reset() and write the block again".into());
            }
        }
    }
    let blob = squeezer.blob()?;

    let mut expander = Expander::new()?;
    expander.load_dictionaries(["../../tests/fixtures/dict/dict.bin"])?;
    let blocks = expander.decompress(&blob)?;
    println!("{} blocks in a blob of {} bytes", blocks.len(), blob.len());
    // README end
    Ok((blocks.len(), blob.len()))
}

#[test]
fn readme_example_runs() {
    assert_eq!(readme_example().unwrap(), (2, 11584));
}

#[test]
fn readme_shows_the_example() {
    let source = include_str!("readme.rs");
    let readme = std::fs::read_to_string("../../README.md").unwrap();
    let body = source.split("// README: From Rust\n").nth(1).unwrap().split("    // README end").next().unwrap();
    let body: String = body.lines().map(|l| format!("{}\n", l.strip_prefix("    ").unwrap_or(l))).collect();
    let section = readme.split("\n## From Rust\n").nth(1).expect("README has no \"From Rust\" section");
    let snippet = section.split("```rust\n").nth(1).and_then(|s| s.split("```").next()).expect("no rust snippet");
    assert_eq!(snippet, body);
}

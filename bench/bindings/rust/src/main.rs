// SPDX-License-Identifier: Apache-2.0
//! `Squeezer::write` from Rust, the same passes as write_c
//! (scripts/bench-bindings): prints the median and the fastest pass in
//! milliseconds.
//!
//!     write-bench DICT WARMUP PASSES BLOCK.rlp...
use blobcodec::{Squeezer, DEFAULT_LIMIT};
use std::time::Instant;

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let warmup: usize = args[2].parse().unwrap();
    let passes: usize = args[3].parse().unwrap();
    let blocks: Vec<Vec<u8>> = args[4..].iter().map(|f| std::fs::read(f).unwrap()).collect();
    let mut s = Squeezer::new(&args[1], DEFAULT_LIMIT).unwrap();
    let mut times = Vec::new();
    for p in 0..warmup + passes {
        s.reset().unwrap();
        let mut t = 0.0;
        for block in &blocks {
            let t0 = Instant::now();
            let mut ok = s.write(block).unwrap();
            t += t0.elapsed().as_secs_f64();
            if !ok {
                s.blob().unwrap();
                s.reset().unwrap();
                let t0 = Instant::now();
                ok = s.write(block).unwrap();
                t += t0.elapsed().as_secs_f64();
            }
            assert!(ok, "a block fits no empty blob");
        }
        if p >= warmup {
            times.push(t * 1e3);
        }
    }
    times.sort_by(|a, b| a.partial_cmp(b).unwrap());
    println!("{:.3} {:.3}", times[passes / 2], times[0]);
}

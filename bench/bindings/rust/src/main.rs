// SPDX-License-Identifier: Apache-2.0
//! `Squeezer::write` from Rust, the same passes as write_c
//! (scripts/bench-bindings): the calling thread's CPU time; prints the
//! median and the fastest pass in milliseconds, and the CPU time of one
//! len() call in nanoseconds.
//!
//!     write-bench DICT WARMUP PASSES BLOCK.rlp...
use blobcodec::{Squeezer, DEFAULT_LIMIT};

#[repr(C)]
struct Timespec {
    sec: i64,
    nsec: i64,
}

extern "C" {
    fn clock_gettime(clock: i32, t: *mut Timespec) -> i32;
}

#[cfg(target_os = "macos")]
const CLOCK_THREAD_CPUTIME_ID: i32 = 16;
#[cfg(not(target_os = "macos"))]
const CLOCK_THREAD_CPUTIME_ID: i32 = 3;

/// The calling thread's CPU time in seconds.
fn cpu_now() -> f64 {
    let mut t = Timespec { sec: 0, nsec: 0 };
    unsafe { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &mut t) };
    t.sec as f64 + t.nsec as f64 / 1e9
}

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
            let t0 = cpu_now();
            let mut ok = s.write(block).unwrap();
            t += cpu_now() - t0;
            if !ok {
                s.blob().unwrap();
                s.reset().unwrap();
                let t0 = cpu_now();
                ok = s.write(block).unwrap();
                t += cpu_now() - t0;
            }
            assert!(ok, "a block fits no empty blob");
        }
        if p >= warmup {
            times.push(t * 1e3);
        }
    }
    times.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let t0 = cpu_now();
    let mut sum = 0;
    for _ in 0..1_000_000 {
        sum += std::hint::black_box(&s).len();
    }
    let call_ns = (cpu_now() - t0) * 1e9 / 1e6;
    assert!(sum < usize::MAX);
    println!("{:.3} {:.3} {:.1}", times[passes / 2], times[0], call_ns);
}

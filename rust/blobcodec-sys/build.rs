// SPDX-License-Identifier: Apache-2.0
//! Finds libsqueezer and libexpander for the linker: in the directories of
//! `BLOBCODEC_LIB_DIR` (separated by `:`) when it is set, otherwise through
//! the `pkg-config` program (`pkg-config --libs squeezer expander`, so
//! `PKG_CONFIG_PATH` may name the directory of `squeezer.pc` and
//! `expander.pc`). Both libraries are linked dynamically.

use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=BLOBCODEC_LIB_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG");

    if let Some(dirs) = env::var_os("BLOBCODEC_LIB_DIR") {
        let dirs = dirs.to_string_lossy().into_owned();
        let mut any = false;
        for dir in dirs.split(':').filter(|d| !d.is_empty()) {
            println!("cargo:rustc-link-search=native={}", dir);
            any = true;
        }
        if !any {
            fail("BLOBCODEC_LIB_DIR is set but names no directory");
        }
        println!("cargo:rustc-link-lib=dylib=squeezer");
        println!("cargo:rustc-link-lib=dylib=expander");
        println!("cargo:lib_dir={}", dirs);
        return;
    }

    let program = env::var("PKG_CONFIG").unwrap_or_else(|_| "pkg-config".to_string());
    let output = match Command::new(&program).args(["--libs", "squeezer", "expander"]).output() {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "cannot run {}: {}; install pkg-config, or set BLOBCODEC_LIB_DIR to the directories of libsqueezer and libexpander",
            program, e
        )),
    };
    if !output.status.success() {
        fail(&format!(
            "{} --libs squeezer expander failed: {}; set PKG_CONFIG_PATH to the directory of squeezer.pc and expander.pc, or BLOBCODEC_LIB_DIR to the libraries' directories",
            program,
            String::from_utf8_lossy(&output.stderr).trim()
        ));
    }
    let flags = String::from_utf8_lossy(&output.stdout).into_owned();
    let mut dirs = Vec::new();
    for flag in flags.split_whitespace() {
        if let Some(dir) = flag.strip_prefix("-L") {
            println!("cargo:rustc-link-search=native={}", dir);
            dirs.push(dir.to_string());
        } else if let Some(lib) = flag.strip_prefix("-l") {
            println!("cargo:rustc-link-lib=dylib={}", lib);
        }
    }
    println!("cargo:lib_dir={}", dirs.join(":"));
}

fn fail(message: &str) -> ! {
    eprintln!("blobcodec-sys: {}", message);
    std::process::exit(1);
}

// SPDX-License-Identifier: Apache-2.0
//! Fill data blobs with Ethereum blocks and read them back, over the C
//! libraries libsqueezer (compressor) and libexpander (decompressor).
//!
//! A [`Squeezer`] is one blob being filled under a byte limit with a preset
//! dictionary: [`Squeezer::write`] adds RLP-encoded blocks until it answers
//! `false` (the blob is full and unchanged), [`Squeezer::blob`] hands out the
//! blob once the library has checked that it reads back exactly, and
//! [`Squeezer::reset`] starts the next one. An [`Expander`] holds
//! dictionaries and turns blobs (v1, or the legacy v0) back into RLP blocks,
//! each transaction's sender carried in its signature value R (S is 1, V is 0).
//!
//! Every failure of the libraries is an [`Error`] carrying the library's text
//! and its [`ErrorCode`]; the value stays usable after one.
//!
//! Threads: [`Squeezer`] and [`Expander`] are `Send` but not `Sync`: a value
//! moves between threads but serves one at a time (its methods take
//! `&mut self`); separate values run in parallel with no shared lock.
//! Dropping a value frees its library context. Sharing one between threads
//! does not compile:
//!
//! ```compile_fail
//! fn shared<T: Sync>() {}
//! shared::<blobcodec::Squeezer>();
//! ```
//!
//! The libraries are linked through `pkg-config` (`squeezer.pc`,
//! `expander.pc`; set `PKG_CONFIG_PATH`) or the directories of
//! `BLOBCODEC_LIB_DIR`.
//!
//! ```
//! use blobcodec::{split_blocks, Expander, Squeezer, DEFAULT_LIMIT};
//!
//! # fn main() -> Result<(), Box<dyn std::error::Error>> {
//! let dict = "../../tests/fixtures/dict/dict.bin";
//! let mut squeezer = Squeezer::new(dict, DEFAULT_LIMIT)?;
//! let data = std::fs::read("../../tests/fixtures/mainnet/14764013.rlp")?;
//! for block in split_blocks(&data)? {
//!     assert!(squeezer.write(block)?, "blob full");
//! }
//! let blob = squeezer.blob()?;
//!
//! let mut expander = Expander::new()?;
//! expander.load_dictionaries(&[dict])?;
//! let blocks = expander.decompress(&blob)?;
//! assert_eq!(blocks.len(), 1);
//! # Ok(())
//! # }
//! ```

mod error;
mod expander;
mod rlp;
mod squeezer;
mod unit;

pub use error::{Error, ErrorCode};
pub use expander::{expander_version, Expander};
pub use rlp::split_blocks;
pub use squeezer::{squeezer_version, Squeezer};
pub use unit::{join_unit, split_unit, EIP4844_BLOB_SIZE};

/// The size limit of one EIP-4844 blob, in bytes.
pub const DEFAULT_LIMIT: i64 = 131072;

use std::ffi::CString;
use std::path::Path;

/// A path as the NUL-terminated bytes a C function takes. A path with a NUL
/// byte is refused: C would read only the part before it and open another file.
fn c_path(path: &Path) -> Result<CString, Error> {
    use std::os::unix::ffi::OsStrExt;
    CString::new(path.as_os_str().as_bytes()).map_err(|_| Error::new(format!("path contains a NUL byte: {:?}", path)))
}

/// A pointer C may read `data.len()` bytes from: never NULL, even for an
/// empty slice, as the libraries refuse a NULL buffer.
fn c_bytes(data: &[u8]) -> *const u8 {
    static ONE: [u8; 1] = [0];
    if data.is_empty() {
        ONE.as_ptr()
    } else {
        data.as_ptr()
    }
}

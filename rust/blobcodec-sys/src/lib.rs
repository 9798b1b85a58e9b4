// SPDX-License-Identifier: Apache-2.0
//! Raw declarations of the context C interfaces of libsqueezer
//! (`include/squeezer.h`) and libexpander (`include/expander.h`): every
//! `squeezer_*` and `expander_*` function, unchanged, and the error codes of
//! `include/blobcodec_errors.h`. The process-wide
//! functions (`Init`, `Write`, ...) are not declared: both libraries export
//! `Init` and `Error`, which one program linking both cannot tell apart.
//!
//! Everything here is `unsafe` and follows the C rules (see the headers):
//! one context is used by one thread at a time, buffers are read or written
//! during the call only, texts returned as `*const c_char` belong to the
//! context. The safe API is the `blobcodec` crate.
//!
//! The build script finds the libraries through `BLOBCODEC_LIB_DIR` or the
//! `pkg-config` program.
#![allow(non_camel_case_types)]

use std::marker::{PhantomData, PhantomPinned};
use std::os::raw::{c_char, c_int, c_void};

/// One blob maker (opaque; made by [`squeezer_new`], freed by [`squeezer_free`]).
#[repr(C)]
pub struct squeezer_ctx {
    _data: [u8; 0],
    _marker: PhantomData<(*mut u8, PhantomPinned)>,
}

/// One dictionary store and reader (opaque; made by [`expander_new`], freed by [`expander_free`]).
#[repr(C)]
pub struct expander_ctx {
    _data: [u8; 0],
    _marker: PhantomData<(*mut u8, PhantomPinned)>,
}

/// `blobcodec_error_code` (`blobcodec_errors.h`): the class of a context's
/// last outcome, 0 after a call that succeeded.
pub type blobcodec_error_code = c_int;
/// The call succeeded.
pub const BLOBCODEC_OK: blobcodec_error_code = 0;
/// A caller's mistake (NULL context or pointer, limit below the smallest blob, ...).
pub const BLOBCODEC_ERROR_INVALID_ARGUMENT: blobcodec_error_code = 1;
/// The dictionary is missing or invalid.
pub const BLOBCODEC_ERROR_DICTIONARY: blobcodec_error_code = 2;
/// The blob names a dictionary that is not loaded.
pub const BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND: blobcodec_error_code = 3;
/// The block cannot be carried.
pub const BLOBCODEC_ERROR_INVALID_BLOCK: blobcodec_error_code = 4;
/// The block is larger than any blob can hold.
pub const BLOBCODEC_ERROR_BLOCK_TOO_LARGE: blobcodec_error_code = 5;
/// The blob does not decode.
pub const BLOBCODEC_ERROR_CORRUPT_BLOB: blobcodec_error_code = 6;
/// The blob or its stream has a version the library does not read.
pub const BLOBCODEC_ERROR_UNSUPPORTED_VERSION: blobcodec_error_code = 7;
/// Reading a file failed after it was opened.
pub const BLOBCODEC_ERROR_IO: blobcodec_error_code = 8;
/// Memory ran out.
pub const BLOBCODEC_ERROR_OUT_OF_MEMORY: blobcodec_error_code = 9;
/// A failure of the library itself.
pub const BLOBCODEC_ERROR_INTERNAL: blobcodec_error_code = 10;

/// The smallest data limit `squeezer_new` accepts (`SQUEEZER_MIN_DATA_LIMIT`).
pub const SQUEEZER_MIN_DATA_LIMIT: i64 = 64;

/// Receives a context's warning text (valid during the call only) with the
/// user pointer given to [`squeezer_set_warning_sink`].
pub type squeezer_warning_fn = Option<unsafe extern "C" fn(user: *mut c_void, text: *const c_char)>;

extern "C" {
    /// The library's version, "MAJOR.MINOR.PATCH" (static text).
    pub fn squeezer_version() -> *const c_char;
    /// A blob maker over a dictionary file; NULL on failure with `*err` set
    /// to a text to release with [`squeezer_string_free`].
    pub fn squeezer_new(data_limit: i64, dict_path: *const c_char, err: *mut *mut c_char) -> *mut squeezer_ctx;
    /// As [`squeezer_new`], with the failure's class in `*code` (0 on success).
    pub fn squeezer_new_with_code(
        data_limit: i64,
        dict_path: *const c_char,
        err: *mut *mut c_char,
        code: *mut c_int,
    ) -> *mut squeezer_ctx;
    /// As [`squeezer_new_from_dictionary`], with the failure's class in `*code`.
    pub fn squeezer_new_from_dictionary_with_code(
        data_limit: i64,
        dict: *const u8,
        dict_len: usize,
        err: *mut *mut c_char,
        code: *mut c_int,
    ) -> *mut squeezer_ctx;
    /// A blob maker over dictionary bytes (copied); as [`squeezer_new`].
    pub fn squeezer_new_from_dictionary(
        data_limit: i64,
        dict: *const u8,
        dict_len: usize,
        err: *mut *mut c_char,
    ) -> *mut squeezer_ctx;
    /// Releases a context (NULL is a no-op).
    pub fn squeezer_free(ctx: *mut squeezer_ctx);
    /// Releases a text the library allocated for the host.
    pub fn squeezer_string_free(s: *mut c_char);
    /// Adds one RLP block: 1 added, 0 blob full, -1 error.
    pub fn squeezer_write(ctx: *mut squeezer_ctx, block: *const u8, len: usize) -> c_int;
    /// Whether the block would fit, never keeping it: 1, 0 or -1.
    pub fn squeezer_can_write(ctx: *mut squeezer_ctx, block: *const u8, len: usize) -> c_int;
    /// Sends the context's warnings to `fn_` (None: nowhere, the default); 0 or -1.
    pub fn squeezer_set_warning_sink(ctx: *mut squeezer_ctx, fn_: squeezer_warning_fn, user: *mut c_void) -> c_int;
    /// Re-encodes one block without its blob (type 3) transactions: the new
    /// size (written to `out` only when it is <= `cap`), or -1.
    pub fn squeezer_drop_blob_txs(
        ctx: *mut squeezer_ctx,
        block: *const u8,
        len: usize,
        out: *mut u8,
        cap: usize,
        dropped: *mut usize,
    ) -> i64;
    /// Starts a new, empty blob; 0 or -1.
    pub fn squeezer_reset(ctx: *mut squeezer_ctx) -> c_int;
    /// Sender recovery on n threads (1..64); 0 or -1.
    pub fn squeezer_set_recovery_threads(ctx: *mut squeezer_ctx, n: c_int) -> c_int;
    /// Closes the current batch; 0 or -1.
    pub fn squeezer_start_new_batch(ctx: *mut squeezer_ctx) -> c_int;
    /// The size of the current packed blob, or -1 for a NULL context.
    pub fn squeezer_len(ctx: *const squeezer_ctx) -> i64;
    /// Checks the blob reads back, then copies it to `out`; 0 or -1.
    pub fn squeezer_bytes(ctx: *mut squeezer_ctx, out: *mut u8, cap: usize) -> c_int;
    /// Packed bytes of one block compressed alone, or -1.
    pub fn squeezer_worst_compressed_block_size(ctx: *mut squeezer_ctx, block: *const u8, len: usize) -> i64;
    /// Compressed bytes (not packed) of one transaction compressed alone, or -1.
    pub fn squeezer_worst_compressed_tx_size(ctx: *mut squeezer_ctx, tx: *const u8, len: usize) -> i64;
    /// Packed bytes of arbitrary data compressed alone, or -1.
    pub fn squeezer_raw_compressed_size(ctx: *mut squeezer_ctx, data: *const u8, len: usize) -> i64;
    /// The text of the most recent failure on ctx, or NULL (owned by the context).
    pub fn squeezer_last_error(ctx: *const squeezer_ctx) -> *const c_char;
    /// The class of the most recent call's outcome on ctx (0: it succeeded).
    pub fn squeezer_last_error_code(ctx: *const squeezer_ctx) -> blobcodec_error_code;
    /// Cuts a blob into a unit of `k` (1..6) EIP-4844 blobs, k * 131072 bytes
    /// (written to `out` only when they fit `cap`), or -1 with `*err` set to a
    /// text to release with [`squeezer_string_free`]. Needs no context.
    pub fn squeezer_split_unit(
        blob: *const u8,
        len: usize,
        k: c_int,
        out: *mut u8,
        cap: usize,
        err: *mut *mut c_char,
        code: *mut c_int,
    ) -> i64;

    /// The library's version, "MAJOR.MINOR.PATCH" (static text).
    pub fn expander_version() -> *const c_char;
    /// A new, empty dictionary store and reader, or NULL when out of memory.
    pub fn expander_new() -> *mut expander_ctx;
    /// Releases a context (NULL is a no-op).
    pub fn expander_free(ctx: *mut expander_ctx);
    /// Releases a text the library allocated for the host.
    pub fn expander_string_free(s: *mut c_char);
    /// Loads a colon-separated list of dictionary files: the entry count, or -1.
    pub fn expander_load_dictionaries(ctx: *mut expander_ctx, paths: *const c_char) -> c_int;
    /// Files dictionary bytes (copied); 0 or -1.
    pub fn expander_add_dictionary(ctx: *mut expander_ctx, dict: *const u8, len: usize) -> c_int;
    /// Decompresses one blob into the RLP list of its blocks: the result's
    /// size (written to `out` only when it is <= `cap`), or -1.
    pub fn expander_decompress(ctx: *mut expander_ctx, blob: *const u8, len: usize, out: *mut u8, cap: usize) -> i64;
    /// What a blob holds, as one line of JSON: a text to release with
    /// [`expander_string_free`], or NULL on error.
    pub fn expander_inspect(ctx: *mut expander_ctx, blob: *const u8, len: usize) -> *mut c_char;
    /// The text of the most recent failure on ctx, or NULL (owned by the context).
    pub fn expander_last_error(ctx: *const expander_ctx) -> *const c_char;
    /// The class of the most recent call's outcome on ctx (0: it succeeded).
    pub fn expander_last_error_code(ctx: *const expander_ctx) -> blobcodec_error_code;
    /// Joins a unit of EIP-4844 blobs back into the blob they carry: its size
    /// (written to `out` only when it is <= `cap`), or -1 with `*err` set to a
    /// text to release with [`expander_string_free`] and `*code` to its class.
    /// Needs no context.
    pub fn expander_join_unit(
        blobs: *const u8,
        len: usize,
        out: *mut u8,
        cap: usize,
        err: *mut *mut c_char,
        code: *mut c_int,
    ) -> i64;
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::ffi::CStr;

    #[test]
    fn both_libraries_link_and_agree_on_the_version() {
        let (s, e) = unsafe { (CStr::from_ptr(squeezer_version()), CStr::from_ptr(expander_version())) };
        assert_eq!(s, e);
        assert!(!s.to_bytes().is_empty());
    }

    #[test]
    fn a_unit_splits_and_joins_without_a_context() {
        let blob = [0x11u8; 64];
        let mut unit = vec![0u8; 2 * 131072];
        let (mut err, mut code) = (std::ptr::null_mut(), -1);
        let n = unsafe {
            squeezer_split_unit(blob.as_ptr(), blob.len(), 2, unit.as_mut_ptr(), unit.len(), &mut err, &mut code)
        };
        assert_eq!((n, code), (2 * 131072, BLOBCODEC_OK));
        assert!(err.is_null());
        let mut back = vec![0u8; unit.len()];
        let n = unsafe {
            expander_join_unit(unit.as_ptr(), unit.len(), back.as_mut_ptr(), back.len(), &mut err, &mut code)
        };
        assert_eq!((n, code), (64, BLOBCODEC_OK));
        assert_eq!(&back[..64], &blob[..]);
        let n = unsafe {
            squeezer_split_unit(blob.as_ptr(), blob.len(), 7, unit.as_mut_ptr(), unit.len(), &mut err, &mut code)
        };
        assert_eq!((n, code), (-1, BLOBCODEC_ERROR_INVALID_ARGUMENT));
        assert!(!err.is_null());
        unsafe { squeezer_string_free(err) };
    }
}

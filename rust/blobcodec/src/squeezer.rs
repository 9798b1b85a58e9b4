// SPDX-License-Identifier: Apache-2.0
use crate::{c_bytes, c_path, Error, ErrorCode};
use blobcodec_sys as sys;
use std::ffi::CStr;
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::path::Path;
use std::ptr::{self, NonNull};

/// One blob being filled with RLP-encoded blocks under a byte limit,
/// compressed against a preset dictionary (a libsqueezer context).
///
/// `Send` but not `Sync`: it moves between threads and serves one at a time.
/// Dropping it frees the context.
pub struct Squeezer {
    ctx: NonNull<sys::squeezer_ctx>,
    // The warning sink the context calls; dropped after the context is freed.
    sink: Option<Box<WarningSink>>,
}

type WarningSink = Box<dyn FnMut(&str) + Send>;

/// Calls the sink at `user` with the warning; a panic of the sink stops
/// here, as it must not unwind into C.
unsafe extern "C" fn call_sink(user: *mut c_void, text: *const c_char) {
    let sink = &mut *(user as *mut WarningSink);
    let text = CStr::from_ptr(text).to_string_lossy();
    let _ = catch_unwind(AssertUnwindSafe(|| sink(&text)));
}

// A context may be used from any thread, one thread at a time; &mut self on
// every call that touches it, and no Sync, keep it so.
unsafe impl Send for Squeezer {}

impl Squeezer {
    /// Reads the dictionary file and prepares an empty blob of at most `limit`
    /// bytes ([`DEFAULT_LIMIT`](crate::DEFAULT_LIMIT) is one EIP-4844 blob;
    /// at least 64).
    ///
    /// Fails with the library's text when the file cannot be read or is too
    /// large, or the limit is too small.
    pub fn new(dictionary: impl AsRef<Path>, limit: i64) -> Result<Squeezer, Error> {
        let path = c_path(dictionary.as_ref())?;
        let (mut err, mut code): (*mut c_char, c_int) = (ptr::null_mut(), 0);
        let ctx = unsafe { sys::squeezer_new_with_code(limit, path.as_ptr(), &mut err, &mut code) };
        Squeezer::made(ctx, err, code)
    }

    /// As [`Squeezer::new`], over dictionary bytes (the library keeps its own copy).
    pub fn from_dictionary_bytes(dictionary: &[u8], limit: i64) -> Result<Squeezer, Error> {
        let (mut err, mut code): (*mut c_char, c_int) = (ptr::null_mut(), 0);
        let ctx = unsafe {
            sys::squeezer_new_from_dictionary_with_code(
                limit,
                c_bytes(dictionary),
                dictionary.len(),
                &mut err,
                &mut code,
            )
        };
        Squeezer::made(ctx, err, code)
    }

    fn made(ctx: *mut sys::squeezer_ctx, err: *mut c_char, code: c_int) -> Result<Squeezer, Error> {
        match NonNull::new(ctx) {
            Some(ctx) => Ok(Squeezer { ctx, sink: None }),
            None => {
                let e = unsafe { Error::from_c(err, code, "squeezer_new failed") };
                unsafe { sys::squeezer_string_free(err) };
                Err(e)
            }
        }
    }

    fn fail(&self, op: &str) -> Error {
        let ctx = self.ctx.as_ptr();
        unsafe {
            Error::from_c(sys::squeezer_last_error(ctx), sys::squeezer_last_error_code(ctx), &format!("{} failed", op))
        }
    }

    fn answer(&self, r: c_int, op: &str) -> Result<bool, Error> {
        if r < 0 {
            Err(self.fail(op))
        } else {
            Ok(r == 1)
        }
    }

    fn size(&self, r: i64, op: &str) -> Result<usize, Error> {
        if r < 0 {
            Err(self.fail(op))
        } else {
            Ok(r as usize)
        }
    }

    /// Adds one RLP-encoded block to the blob.
    ///
    /// `Ok(true)`: added. `Ok(false)`: the blob is full and unchanged (take
    /// [`blob`](Squeezer::blob), then [`reset`](Squeezer::reset) and write the
    /// block again). An error (bad RLP, a sender that cannot be recovered, a
    /// blob transaction) leaves the blob unchanged too.
    pub fn write(&mut self, block: &[u8]) -> Result<bool, Error> {
        let r = unsafe { sys::squeezer_write(self.ctx.as_ptr(), c_bytes(block), block.len()) };
        self.answer(r, "squeezer_write")
    }

    /// Whether [`write`](Squeezer::write) would add the block now; the blob is
    /// never changed.
    pub fn can_write(&mut self, block: &[u8]) -> Result<bool, Error> {
        let r = unsafe { sys::squeezer_can_write(self.ctx.as_ptr(), c_bytes(block), block.len()) };
        self.answer(r, "squeezer_can_write")
    }

    /// Closes the current batch of blocks; the next block opens a new one.
    pub fn start_new_batch(&mut self) -> Result<(), Error> {
        let r = unsafe { sys::squeezer_start_new_batch(self.ctx.as_ptr()) };
        self.answer(r, "squeezer_start_new_batch").map(|_| ())
    }

    /// Checks that the blob reads back to exactly the blocks written, then
    /// returns a copy of it (empty while it holds no block).
    pub fn blob(&mut self) -> Result<Vec<u8>, Error> {
        let n = self.size(unsafe { sys::squeezer_len(self.ctx.as_ptr()) }, "squeezer_len")?;
        let mut out = vec![0u8; n.max(1)];
        let r = unsafe { sys::squeezer_bytes(self.ctx.as_ptr(), out.as_mut_ptr(), n) };
        if r < 0 {
            return Err(self.fail("squeezer_bytes"));
        }
        out.truncate(n);
        Ok(out)
    }

    /// Sends the context's warnings to `sink`, on the thread of the
    /// [`write`](Squeezer::write) or [`can_write`](Squeezer::can_write) that
    /// warns; by default they go nowhere. The one warning: a block whose
    /// payload is larger than the limit (it may still fit, compressed). A
    /// panic of the sink is caught and dropped.
    pub fn set_warning_sink<F: FnMut(&str) + Send + 'static>(&mut self, sink: F) {
        let mut boxed: Box<WarningSink> = Box::new(Box::new(sink));
        let user = &mut *boxed as *mut WarningSink as *mut c_void;
        unsafe { sys::squeezer_set_warning_sink(self.ctx.as_ptr(), Some(call_sink), user) };
        self.sink = Some(boxed);
    }

    /// Sends the context's warnings nowhere again (the default).
    pub fn clear_warning_sink(&mut self) {
        unsafe { sys::squeezer_set_warning_sink(self.ctx.as_ptr(), None, ptr::null_mut()) };
        self.sink = None;
    }

    /// Re-encodes one RLP block without its blob (type 3) transactions, which
    /// no blob can carry, as `blobtool --drop-blob-txs` does: the header, and
    /// so the block's hash, stay. Returns the new block and the number of
    /// transactions dropped (a block without any comes back as it was).
    pub fn drop_blob_txs(&mut self, block: &[u8]) -> Result<(Vec<u8>, usize), Error> {
        let mut out = vec![0u8; block.len().max(1)];
        for _ in 0..2 {
            let mut dropped = 0usize;
            let n = unsafe {
                sys::squeezer_drop_blob_txs(
                    self.ctx.as_ptr(),
                    c_bytes(block),
                    block.len(),
                    out.as_mut_ptr(),
                    out.len(),
                    &mut dropped,
                )
            };
            let n = self.size(n, "squeezer_drop_blob_txs")?;
            if n <= out.len() {
                out.truncate(n);
                return Ok((out, dropped));
            }
            out = vec![0u8; n];
        }
        Err(Error::with_code(
            "squeezer_drop_blob_txs: the block grew past the size it reported".to_string(),
            ErrorCode::Internal,
        ))
    }

    /// Starts a new, empty blob with the same dictionary and limit.
    pub fn reset(&mut self) -> Result<(), Error> {
        let r = unsafe { sys::squeezer_reset(self.ctx.as_ptr()) };
        self.answer(r, "squeezer_reset").map(|_| ())
    }

    /// The size in bytes of the current packed blob (0 while it holds no block).
    pub fn len(&self) -> usize {
        let n = unsafe { sys::squeezer_len(self.ctx.as_ptr()) };
        n.max(0) as usize
    }

    /// Whether the blob holds no block.
    pub fn is_empty(&self) -> bool {
        self.len() == 0
    }

    /// The packed size of one block compressed on its own against the
    /// dictionary: a worst case, with no references into earlier blocks. The
    /// blob is left alone.
    pub fn worst_compressed_block_size(&mut self, block: &[u8]) -> Result<usize, Error> {
        let r = unsafe { sys::squeezer_worst_compressed_block_size(self.ctx.as_ptr(), c_bytes(block), block.len()) };
        self.size(r, "squeezer_worst_compressed_block_size")
    }

    /// The compressed size (stream header included, not packed) of one
    /// transaction in its RLP form, compressed on its own.
    pub fn worst_compressed_tx_size(&mut self, tx: &[u8]) -> Result<usize, Error> {
        let r = unsafe { sys::squeezer_worst_compressed_tx_size(self.ctx.as_ptr(), c_bytes(tx), tx.len()) };
        self.size(r, "squeezer_worst_compressed_tx_size")
    }

    /// The packed size of arbitrary data compressed on its own.
    pub fn raw_compressed_size(&mut self, data: &[u8]) -> Result<usize, Error> {
        let r = unsafe { sys::squeezer_raw_compressed_size(self.ctx.as_ptr(), c_bytes(data), data.len()) };
        self.size(r, "squeezer_raw_compressed_size")
    }

    /// Recovers the senders of each later block's transactions on `n` threads
    /// in all (1 to 64; 1, the default, starts no thread), and parses large
    /// blocks on them; [`worst_compressed_block_size`](Squeezer::worst_compressed_block_size)
    /// uses them too. Blobs, answers and error texts are the same for every `n`.
    pub fn set_recovery_threads(&mut self, n: usize) -> Result<(), Error> {
        if n > c_int::MAX as usize {
            return Err(Error::with_code(
                format!("recovery threads must be between 1 and 64, got {}", n),
                ErrorCode::InvalidArgument,
            ));
        }
        let r = unsafe { sys::squeezer_set_recovery_threads(self.ctx.as_ptr(), n as c_int) };
        self.answer(r, "squeezer_set_recovery_threads").map(|_| ())
    }
}

impl Drop for Squeezer {
    fn drop(&mut self) {
        unsafe { sys::squeezer_free(self.ctx.as_ptr()) }
    }
}

impl std::fmt::Debug for Squeezer {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("Squeezer").field("len", &self.len()).finish()
    }
}

/// The version of the linked libsqueezer, "MAJOR.MINOR.PATCH".
pub fn squeezer_version() -> &'static str {
    unsafe { CStr::from_ptr(sys::squeezer_version()) }.to_str().unwrap_or("")
}

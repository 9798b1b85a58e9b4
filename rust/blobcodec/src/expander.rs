// SPDX-License-Identifier: Apache-2.0
use crate::rlp::split_block_list;
use crate::{c_bytes, c_path, Error, ErrorCode};
use blobcodec_sys as sys;
use std::ffi::CStr;
use std::path::Path;
use std::ptr::NonNull;

/// Holds dictionaries and reads blobs (v1, or the legacy v0) back into
/// RLP-encoded blocks (a libexpander context).
///
/// `Send` but not `Sync`: it moves between threads and serves one at a time.
/// Dropping it frees the context.
pub struct Expander {
    ctx: NonNull<sys::expander_ctx>,
    out: Vec<u8>,
}

// A context may be used from any thread, one thread at a time.
unsafe impl Send for Expander {}

impl Expander {
    /// An expander with no dictionaries: add them with
    /// [`load_dictionaries`](Expander::load_dictionaries) or
    /// [`add_dictionary`](Expander::add_dictionary).
    pub fn new() -> Result<Expander, Error> {
        match NonNull::new(unsafe { sys::expander_new() }) {
            Some(ctx) => Ok(Expander { ctx, out: Vec::new() }),
            None => Err(Error::with_code("expander_new failed: out of memory".to_string(), ErrorCode::OutOfMemory)),
        }
    }

    fn fail(&self, op: &str) -> Error {
        let ctx = self.ctx.as_ptr();
        unsafe {
            Error::from_c(sys::expander_last_error(ctx), sys::expander_last_error_code(ctx), &format!("{} failed", op))
        }
    }

    /// Loads dictionary files, one after another, each filed under its
    /// checksums; the first failure stops it (dictionaries loaded before it
    /// stay).
    pub fn load_dictionaries<I, P>(&mut self, paths: I) -> Result<(), Error>
    where
        I: IntoIterator<Item = P>,
        P: AsRef<Path>,
    {
        for path in paths {
            let path = path.as_ref();
            let c = c_path(path)?;
            if c.as_bytes().contains(&b':') {
                // The library takes a colon-separated list, so such a path
                // is read here and its bytes added.
                let dict = std::fs::read(path)
                    .map_err(|e| Error::new(format!("cannot read dictionary {}: {}", path.display(), e)))?;
                self.add_dictionary(&dict)?;
                continue;
            }
            if unsafe { sys::expander_load_dictionaries(self.ctx.as_ptr(), c.as_ptr()) } < 0 {
                return Err(self.fail("expander_load_dictionaries"));
            }
        }
        Ok(())
    }

    /// Files a dictionary given as bytes (copied), exactly as a loaded file.
    pub fn add_dictionary(&mut self, dictionary: &[u8]) -> Result<(), Error> {
        if unsafe { sys::expander_add_dictionary(self.ctx.as_ptr(), c_bytes(dictionary), dictionary.len()) } < 0 {
            return Err(self.fail("expander_add_dictionary"));
        }
        Ok(())
    }

    /// Reads a blob back into its blocks, in blob order: each the standard
    /// RLP encoding of one rebuilt block, whose transactions carry their
    /// sender in R. Fails with the library's text for a corrupt blob or one
    /// whose dictionary was not loaded (the text names its checksum).
    pub fn decompress(&mut self, blob: &[u8]) -> Result<Vec<Vec<u8>>, Error> {
        // A first guess at the result's size, bounded so that a large bad
        // input costs no large buffer; a larger result is asked for again
        // with the size the library reports (it keeps the result).
        let want = blob.len().saturating_mul(8).saturating_add(1 << 16).min(4 << 20);
        if self.out.len() < want {
            self.out = vec![0u8; want];
        }
        for _ in 0..2 {
            let n = unsafe {
                sys::expander_decompress(
                    self.ctx.as_ptr(),
                    c_bytes(blob),
                    blob.len(),
                    self.out.as_mut_ptr(),
                    self.out.len(),
                )
            };
            if n < 0 {
                return Err(self.fail("expander_decompress"));
            }
            let n = n as usize;
            if n <= self.out.len() {
                return split_block_list(&self.out[..n]);
            }
            self.out = vec![0u8; n];
        }
        Err(Error::new("expander_decompress: the result grew past the size it reported".to_string()))
    }

    /// What a blob holds, as one line of JSON (the document `blobtool inspect
    /// --json` prints): version, dictionary checksum, sizes, batches, and
    /// per block its transactions (type, sender, recipient, nonce, value, gas
    /// limit, data length). A block that does not decode is listed with its
    /// error. Fails as [`decompress`](Expander::decompress) for a blob whose
    /// header, dictionary or stream fails.
    pub fn inspect(&mut self, blob: &[u8]) -> Result<String, Error> {
        let doc = unsafe { sys::expander_inspect(self.ctx.as_ptr(), c_bytes(blob), blob.len()) };
        if doc.is_null() {
            return Err(self.fail("expander_inspect"));
        }
        let text = unsafe { CStr::from_ptr(doc) }.to_string_lossy().into_owned();
        unsafe { sys::expander_string_free(doc) };
        Ok(text)
    }
}

impl Drop for Expander {
    fn drop(&mut self) {
        unsafe { sys::expander_free(self.ctx.as_ptr()) }
    }
}

impl std::fmt::Debug for Expander {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("Expander").finish()
    }
}

/// The version of the linked libexpander, "MAJOR.MINOR.PATCH".
pub fn expander_version() -> &'static str {
    unsafe { CStr::from_ptr(sys::expander_version()) }.to_str().unwrap_or("")
}

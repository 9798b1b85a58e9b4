// SPDX-License-Identifier: Apache-2.0
use std::ffi::CStr;
use std::fmt;
use std::os::raw::c_char;

/// A failure of libsqueezer or libexpander, or of this crate's own checks (a
/// path with a NUL byte, a file that cannot be read, bad RLP given to
/// [`split_blocks`](crate::split_blocks)). Its text is the library's,
/// unchanged, so a host can match it as it would from C.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Error {
    text: String,
}

impl Error {
    pub(crate) fn new(text: String) -> Error {
        Error { text }
    }

    /// The library's text at `s`, or `fallback` when the library gave none.
    ///
    /// # Safety
    /// `s` is NULL or a NUL-terminated text valid during the call.
    pub(crate) unsafe fn from_c(s: *const c_char, fallback: &str) -> Error {
        if s.is_null() {
            Error::new(fallback.to_string())
        } else {
            Error::new(CStr::from_ptr(s).to_string_lossy().into_owned())
        }
    }

    /// The error text, as the library wrote it.
    pub fn text(&self) -> &str {
        &self.text
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.text)
    }
}

impl std::error::Error for Error {}

// SPDX-License-Identifier: Apache-2.0
use blobcodec_sys as sys;
use std::ffi::CStr;
use std::fmt;
use std::os::raw::{c_char, c_int};

/// The class of a library failure, the `blobcodec_error_code` of
/// `blobcodec_errors.h`: what a host acts on (load another dictionary, drop a
/// damaged blob, report a bad block), while the text is what it shows.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum ErrorCode {
    /// A caller's mistake: a limit below the smallest blob, a thread count out of range.
    InvalidArgument,
    /// The dictionary is missing or invalid (unopenable, not a regular file, too large, conflicting).
    Dictionary,
    /// The blob names a dictionary that is not loaded; the text names the checksum it needs.
    DictionaryNotFound,
    /// The block cannot be carried: bad RLP, an unsupported transaction type, no sender, a blob transaction.
    InvalidBlock,
    /// The block is larger than any blob can hold.
    BlockTooLarge,
    /// The blob does not decode.
    CorruptBlob,
    /// The blob or its compressed stream has a version the library does not read.
    UnsupportedVersion,
    /// Reading a file failed after it was opened.
    Io,
    /// Memory ran out; the value stays usable.
    OutOfMemory,
    /// A failure of the library itself, such as a blob that does not read back to what was written.
    Internal,
    /// A value newer than this crate: a failure of a class it does not know.
    Unknown(i32),
}

impl ErrorCode {
    /// The code of a C value (not 0).
    pub fn from_raw(value: i32) -> ErrorCode {
        match value {
            sys::BLOBCODEC_ERROR_INVALID_ARGUMENT => ErrorCode::InvalidArgument,
            sys::BLOBCODEC_ERROR_DICTIONARY => ErrorCode::Dictionary,
            sys::BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND => ErrorCode::DictionaryNotFound,
            sys::BLOBCODEC_ERROR_INVALID_BLOCK => ErrorCode::InvalidBlock,
            sys::BLOBCODEC_ERROR_BLOCK_TOO_LARGE => ErrorCode::BlockTooLarge,
            sys::BLOBCODEC_ERROR_CORRUPT_BLOB => ErrorCode::CorruptBlob,
            sys::BLOBCODEC_ERROR_UNSUPPORTED_VERSION => ErrorCode::UnsupportedVersion,
            sys::BLOBCODEC_ERROR_IO => ErrorCode::Io,
            sys::BLOBCODEC_ERROR_OUT_OF_MEMORY => ErrorCode::OutOfMemory,
            sys::BLOBCODEC_ERROR_INTERNAL => ErrorCode::Internal,
            other => ErrorCode::Unknown(other),
        }
    }

    /// The C value of the code.
    pub fn raw(self) -> i32 {
        match self {
            ErrorCode::InvalidArgument => sys::BLOBCODEC_ERROR_INVALID_ARGUMENT,
            ErrorCode::Dictionary => sys::BLOBCODEC_ERROR_DICTIONARY,
            ErrorCode::DictionaryNotFound => sys::BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND,
            ErrorCode::InvalidBlock => sys::BLOBCODEC_ERROR_INVALID_BLOCK,
            ErrorCode::BlockTooLarge => sys::BLOBCODEC_ERROR_BLOCK_TOO_LARGE,
            ErrorCode::CorruptBlob => sys::BLOBCODEC_ERROR_CORRUPT_BLOB,
            ErrorCode::UnsupportedVersion => sys::BLOBCODEC_ERROR_UNSUPPORTED_VERSION,
            ErrorCode::Io => sys::BLOBCODEC_ERROR_IO,
            ErrorCode::OutOfMemory => sys::BLOBCODEC_ERROR_OUT_OF_MEMORY,
            ErrorCode::Internal => sys::BLOBCODEC_ERROR_INTERNAL,
            ErrorCode::Unknown(v) => v,
        }
    }

    /// The short lower-case name the C header gives the code ("corrupt blob").
    pub fn name(self) -> &'static str {
        match self {
            ErrorCode::InvalidArgument => "invalid argument",
            ErrorCode::Dictionary => "dictionary missing or invalid",
            ErrorCode::DictionaryNotFound => "dictionary not found for the blob",
            ErrorCode::InvalidBlock => "invalid block",
            ErrorCode::BlockTooLarge => "block larger than any blob",
            ErrorCode::CorruptBlob => "corrupt blob",
            ErrorCode::UnsupportedVersion => "unsupported blob version",
            ErrorCode::Io => "I/O error",
            ErrorCode::OutOfMemory => "out of memory",
            ErrorCode::Internal => "internal error",
            ErrorCode::Unknown(_) => "unknown error code",
        }
    }
}

impl fmt::Display for ErrorCode {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.name())
    }
}

/// A failure of libsqueezer or libexpander, or of this crate's own checks (a
/// path with a NUL byte, a file that cannot be read, bad RLP given to
/// [`split_blocks`](crate::split_blocks)). Its text is the library's,
/// unchanged; [`code`](Error::code) is the class of a library failure.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Error {
    text: String,
    code: Option<ErrorCode>,
}

impl Error {
    /// A failure of this crate's own checks: no library code.
    pub(crate) fn new(text: String) -> Error {
        Error { text, code: None }
    }

    pub(crate) fn with_code(text: String, code: ErrorCode) -> Error {
        Error { text, code: Some(code) }
    }

    /// The library's failure: its text at `s` (or `fallback` when it gave
    /// none) and its code (a library failure without one is internal).
    ///
    /// # Safety
    /// `s` is NULL or a NUL-terminated text valid during the call.
    pub(crate) unsafe fn from_c(s: *const c_char, code: c_int, fallback: &str) -> Error {
        let text = if s.is_null() { fallback.to_string() } else { CStr::from_ptr(s).to_string_lossy().into_owned() };
        let code = if code == sys::BLOBCODEC_OK { ErrorCode::Internal } else { ErrorCode::from_raw(code) };
        Error::with_code(text, code)
    }

    /// The error text, as the library wrote it.
    pub fn text(&self) -> &str {
        &self.text
    }

    /// The class of the failure as the library reported it, or `None` for a
    /// failure of this crate's own checks.
    pub fn code(&self) -> Option<ErrorCode> {
        self.code
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.text)
    }
}

impl std::error::Error for Error {}

// SPDX-License-Identifier: Apache-2.0
//! Units of EIP-4844 blobs: a blob made with a limit of up to six EIP-4844
//! blobs, cut into them for one transaction and joined back.
use crate::{c_bytes, Error};
use blobcodec_sys as sys;
use std::os::raw::{c_char, c_int};
use std::ptr;

/// The size of one EIP-4844 blob: 4096 field elements of 32 bytes.
pub const EIP4844_BLOB_SIZE: usize = 131072;

/// The error a context-free C function reported: its text (released here) and code.
unsafe fn unit_error(err: *mut c_char, code: c_int, op: &str, free: unsafe extern "C" fn(*mut c_char)) -> Error {
    let e = Error::from_c(err, code, &format!("{} failed", op));
    free(err);
    e
}

/// Cuts `blob` (a [`Squeezer`](crate::Squeezer)'s blob made with a limit of
/// at most `k` * [`EIP4844_BLOB_SIZE`]) into the `k` EIP-4844 blobs, 1 to 6,
/// of one transaction: the blob followed by zero bytes. Every 32-byte word is
/// checked to be below the BLS12-381 scalar field modulus. [`join_unit`]
/// reverses it.
pub fn split_unit(blob: &[u8], k: usize) -> Result<Vec<Vec<u8>>, Error> {
    // A k that no C int holds is refused as out of range.
    let ck = if k <= c_int::MAX as usize { k as c_int } else { c_int::MIN };
    let size = if (1..=6).contains(&k) { k * EIP4844_BLOB_SIZE } else { 0 };
    let mut out = vec![0u8; size.max(1)];
    let (mut err, mut code): (*mut c_char, c_int) = (ptr::null_mut(), 0);
    let n =
        unsafe { sys::squeezer_split_unit(c_bytes(blob), blob.len(), ck, out.as_mut_ptr(), size, &mut err, &mut code) };
    if n < 0 {
        return Err(unsafe { unit_error(err, code, "squeezer_split_unit", sys::squeezer_string_free) });
    }
    Ok(out[..size].chunks(EIP4844_BLOB_SIZE).map(|c| c.to_vec()).collect())
}

/// The blob a unit's EIP-4844 blobs carry, given in order: their bytes
/// without the trailing zero words, which
/// [`Expander::decompress`](crate::Expander::decompress) reads. Every 32-byte
/// word is checked to be below the BLS12-381 scalar field modulus.
pub fn join_unit<P: AsRef<[u8]>>(parts: &[P]) -> Result<Vec<u8>, Error> {
    let joined: Vec<u8> = parts.iter().flat_map(|p| p.as_ref().iter().copied()).collect();
    let mut out = vec![0u8; joined.len().max(1)];
    let (mut err, mut code): (*mut c_char, c_int) = (ptr::null_mut(), 0);
    let n = unsafe {
        sys::expander_join_unit(c_bytes(&joined), joined.len(), out.as_mut_ptr(), joined.len(), &mut err, &mut code)
    };
    if n < 0 {
        return Err(unsafe { unit_error(err, code, "expander_join_unit", sys::expander_string_free) });
    }
    out.truncate(n as usize);
    Ok(out)
}

// SPDX-License-Identifier: Apache-2.0
//! Just enough RLP to cut files of blocks and decompressor results into blocks.
use crate::Error;

/// The RLP item at `off` in `b`: whether it is a list, where its payload
/// starts and where the item ends.
fn item(b: &[u8], off: usize) -> Result<(bool, usize, usize), Error> {
    let p = match b.get(off) {
        Some(&p) => p as usize,
        None => return Err(Error::new(format!("rlp: no item at offset {}: input ends", off))),
    };
    if p < 0x80 {
        return Ok((false, off, off + 1));
    }
    let list = p >= 0xc0;
    let short = p - if list { 0xc0 } else { 0x80 };
    let (start, length) = if short < 56 {
        (off + 1, short)
    } else {
        let size = short - 55;
        let start = off + 1 + size;
        if start > b.len() {
            return Err(Error::new(format!("rlp: length of the item at offset {} is cut off", off)));
        }
        let mut length: usize = 0;
        for &c in &b[off + 1..start] {
            if length > (usize::MAX >> 8) {
                return Err(Error::new(format!("rlp: length of the item at offset {} is too large", off)));
            }
            length = length << 8 | c as usize;
        }
        (start, length)
    };
    if length > b.len() - start {
        return Err(Error::new(format!(
            "rlp: item at offset {} needs {} bytes, {} left",
            off,
            (start - off).saturating_add(length),
            b.len() - off
        )));
    }
    Ok((list, start, start + length))
}

/// Cuts data holding RLP-encoded blocks back to back (the contents of a block
/// file; one block is one RLP list) into the blocks, each the whole encoding
/// of one block and a subslice of `data`.
///
/// Fails when an item is cut off or is not an RLP list.
pub fn split_blocks(data: &[u8]) -> Result<Vec<&[u8]>, Error> {
    let mut blocks = Vec::new();
    let mut off = 0;
    while off < data.len() {
        let (list, _, end) = item(data, off)?;
        if !list {
            return Err(Error::new(format!("rlp: the item at offset {} is not a list, so not a block", off)));
        }
        blocks.push(&data[off..end]);
        off = end;
    }
    Ok(blocks)
}

/// The blocks of a decompressor result: one RLP list of byte strings, each
/// holding one block, as fresh vectors.
pub(crate) fn split_block_list(b: &[u8]) -> Result<Vec<Vec<u8>>, Error> {
    let (list, start, end) = item(b, 0)?;
    if !list || end != b.len() {
        return Err(Error::new("rlp: result is not one list of blocks".to_string()));
    }
    let mut blocks = Vec::new();
    let mut off = start;
    while off < end {
        let (sub, s, e) = item(&b[..end], off)?;
        if sub {
            return Err(Error::new(format!(
                "rlp: item at offset {} is a list, not a byte string holding a block",
                off
            )));
        }
        blocks.push(b[s..e].to_vec());
        off = e;
    }
    Ok(blocks)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn bad_input_is_an_error() {
        let cases: &[&[u8]] = &[b"\x82ab", b"\xc3\x01", b"\xf9\x01", b"\xff\xff\xff\xff\xff\xff\xff\xff\xff", b"\xbf"];
        for bad in cases {
            assert!(split_blocks(bad).is_err(), "{:x?}", bad);
        }
        assert_eq!(split_blocks(b"").unwrap().len(), 0);
        assert_eq!(split_blocks(b"\xc0\xc1\x01").unwrap(), vec![&b"\xc0"[..], &b"\xc1\x01"[..]]);
        assert_eq!(split_block_list(b"\xc3\x82\xc1\x01").unwrap(), vec![b"\xc1\x01".to_vec()]);
        for bad in [&b"\xc2\xc1\x01"[..], b"\xc0\x00", b"\x80"] {
            assert!(split_block_list(bad).is_err(), "{:x?}", bad);
        }
    }
}

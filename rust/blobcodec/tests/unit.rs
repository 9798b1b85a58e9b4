// SPDX-License-Identifier: Apache-2.0
use blobcodec::{join_unit, split_unit, ErrorCode, EIP4844_BLOB_SIZE};

#[test]
fn unit_round_trip_and_refusals() {
    let blob: Vec<u8> = [0x01u8, 0x02].iter().copied().cycle().take(200000).collect(); // whole words, every word small
    let parts = split_unit(&blob, 2).unwrap();
    assert_eq!(parts.len(), 2);
    assert!(parts.iter().all(|p| p.len() == EIP4844_BLOB_SIZE));
    assert_eq!(join_unit(&parts).unwrap(), blob);
    let mut bad = parts[0].clone();
    bad[64..96].copy_from_slice(&[0xff; 32]);
    let cases = vec![
        (
            split_unit(&blob, 1).unwrap_err(),
            "a blob of 200000 bytes does not fit 1 blobs of 131072 bytes",
            ErrorCode::InvalidArgument,
        ),
        (
            split_unit(&blob, 9).unwrap_err(),
            "blobs per unit must be between 1 and 6, not 9",
            ErrorCode::InvalidArgument,
        ),
        (
            join_unit(&[&blob]).unwrap_err(),
            "a unit of 200000 bytes is not 1 to 6 blobs of 131072 bytes",
            ErrorCode::InvalidArgument,
        ),
        (
            join_unit(&[&bad]).unwrap_err(),
            "blob 0 of the unit: word 2 is not below the BLS12-381 scalar field modulus",
            ErrorCode::CorruptBlob,
        ),
    ];
    for (err, text, code) in cases {
        assert!(err.text().contains(text), "{} (want {})", err, text);
        assert_eq!(err.code(), Some(code), "{}", err);
    }
    assert_eq!(split_unit(&blob, 1 << 40).unwrap_err().code(), Some(ErrorCode::InvalidArgument));
}

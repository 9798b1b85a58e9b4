module blobcodec.dev/examples/roundtrip

go 1.19

require blobcodec.dev/blobcodec v0.0.0

replace blobcodec.dev/blobcodec => ../../go

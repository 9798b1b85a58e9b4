module blobcodec.dev/blobcodec

go 1.19

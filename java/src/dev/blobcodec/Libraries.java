// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;
import java.io.File;
import java.lang.ref.Cleaner;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * Finds libsqueezer and libexpander: first in the directories named by the
 * system property {@code blobcodec.library.path} (separated by the platform's
 * path separator), then through JNA's own search ({@code jna.library.path},
 * the system loader's paths). Also the helpers the two classes share.
 */
final class Libraries {
    static final String PATH_PROPERTY = "blobcodec.library.path";

    /** Frees the contexts of objects dropped without close(). */
    static final Cleaner CLEANER = Cleaner.create();

    /** A valid address for empty inputs: the libraries refuse a NULL buffer. */
    static final byte[] ONE = new byte[1];

    private Libraries() {}

    static NativeLibrary load(String name) {
        if (Native.SIZE_T_SIZE != 8) {
            throw new BlobcodecException("lib" + name + ": only 64-bit platforms are supported");
        }
        boolean mac = System.getProperty("os.name", "").toLowerCase(Locale.ROOT).contains("mac");
        String[] files = mac
                ? new String[] {"lib" + name + ".0.dylib", "lib" + name + ".dylib"}
                : new String[] {"lib" + name + ".so.0", "lib" + name + ".so"};
        // RTLD_LAZY | RTLD_LOCAL: both libraries also export process-wide
        // functions of the same names (Init, Error), which must not become
        // global symbols of the JVM.
        Map<String, Object> options = Map.of(Library.OPTION_OPEN_FLAGS, mac ? 0x1 | 0x4 : 0x1);
        List<String> tried = new ArrayList<>();
        String dirs = System.getProperty(PATH_PROPERTY, "");
        for (String dir : dirs.split(File.pathSeparator)) {
            if (dir.isEmpty()) {
                continue;
            }
            for (String file : files) {
                File f = new File(dir, file);
                if (!f.exists()) {
                    tried.add(f + " (no such file)");
                    continue;
                }
                try {
                    return NativeLibrary.getInstance(f.getAbsolutePath(), options);
                } catch (UnsatisfiedLinkError e) {
                    tried.add(f + ": " + e.getMessage());
                }
            }
        }
        try {
            return NativeLibrary.getInstance(name, options);
        } catch (UnsatisfiedLinkError e) {
            tried.add("JNA search for " + name + ": " + e.getMessage());
        }
        throw new BlobcodecException("cannot load lib" + name + "; set the system property "
                + PATH_PROPERTY + " to the directory that holds it. Tried:\n  " + String.join("\n  ", tried));
    }

    /** A library text, or fallback when the library gave none. */
    static String text(Pointer s, String fallback) {
        return s == null ? fallback : s.getString(0, "UTF-8");
    }

    /** The buffer to hand C for data: data itself, or a valid address when it is empty. */
    static byte[] buffer(byte[] data, String what) {
        if (data == null) {
            throw new NullPointerException(what);
        }
        return data.length == 0 ? ONE : data;
    }

    /**
     * A path as the NUL-terminated bytes a C function takes, in the
     * encoding the JVM uses for file names. A path with a NUL is refused: C
     * would read only the part before it and open another file.
     */
    static byte[] cPath(Path path) {
        String s = path.toString();
        if (s.indexOf('\0') >= 0) {
            throw new BlobcodecException("path contains a NUL byte: " + s.replace("\0", "\\0"));
        }
        byte[] raw = s.getBytes(fileNameCharset());
        byte[] out = new byte[raw.length + 1];
        System.arraycopy(raw, 0, out, 0, raw.length);
        return out;
    }

    private static Charset fileNameCharset() {
        String name = System.getProperty("sun.jnu.encoding");
        try {
            return name == null ? StandardCharsets.UTF_8 : Charset.forName(name);
        } catch (IllegalArgumentException e) {
            return StandardCharsets.UTF_8;
        }
    }
}

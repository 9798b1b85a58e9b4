// SPDX-License-Identifier: Apache-2.0
import dev.blobcodec.Squeezer;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Squeezer.write from Java, the same passes as write_c (scripts/bench-bindings):
 * the calling thread's CPU time; prints the median and the fastest pass in
 * milliseconds, and the CPU time of one length() call in nanoseconds.
 *
 * <pre>WriteBench DICT WARMUP PASSES BLOCK.rlp...</pre>
 */
public final class WriteBench {
    public static void main(String[] args) throws Exception {
        int warmup = Integer.parseInt(args[1]);
        int passes = Integer.parseInt(args[2]);
        byte[][] blocks = new byte[args.length - 3][];
        for (int i = 0; i < blocks.length; i++) {
            blocks[i] = Files.readAllBytes(Path.of(args[3 + i]));
        }
        ThreadMXBean cpu = ManagementFactory.getThreadMXBean();
        double[] times = new double[passes];
        double callNs;
        try (Squeezer s = new Squeezer(Path.of(args[0]), Squeezer.DEFAULT_LIMIT)) {
            for (int p = 0; p < warmup + passes; p++) {
                s.reset();
                long t = 0;
                for (byte[] block : blocks) {
                    long t0 = cpu.getCurrentThreadCpuTime();
                    boolean ok = s.write(block);
                    t += cpu.getCurrentThreadCpuTime() - t0;
                    if (!ok) {
                        s.blob();
                        s.reset();
                        t0 = cpu.getCurrentThreadCpuTime();
                        ok = s.write(block);
                        t += cpu.getCurrentThreadCpuTime() - t0;
                    }
                    if (!ok) {
                        throw new IllegalStateException("a block fits no empty blob");
                    }
                }
                if (p >= warmup) {
                    times[p - warmup] = t / 1e6;
                }
            }
            long sum = 0;
            for (int i = 0; i < 1000000; i++) {
                sum += s.length();
            }
            long t0 = cpu.getCurrentThreadCpuTime();
            for (int i = 0; i < 1000000; i++) {
                sum += s.length();
            }
            callNs = (cpu.getCurrentThreadCpuTime() - t0) / 1e6;
            if (sum < 0) {
                throw new IllegalStateException();
            }
        }
        Arrays.sort(times);
        System.out.printf("%.3f %.3f %.1f%n", times[passes / 2], times[0], callNs);
    }
}

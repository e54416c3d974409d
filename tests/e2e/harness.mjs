// What the browser tests share: a demo Remontix folder, an rxwi server run from its own
// program folder on a free port, and a Chromium that trusts the server's authority through
// its NSS certificate store, exactly as a workshop machine would after importing /ca.crt.
import { execFileSync, spawn } from "node:child_process";
import { X509Certificate } from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

// The DNS name of the build's server certificate (and the common name of its authority).
export const SERVER_NAME = process.env.RXWI_SERVER_DNS_NAME || "rxwi.lan";
const CHROMIUM = "/usr/bin/chromium";

// The build's bin folder (rxwi, rxwi_webmode2, rxwi_make_demo and the TLS libraries).
export function binDir() {
  const dir = process.env.RXWI_BIN_DIR;
  if (!dir) throw new Error("RXWI_BIN_DIR must name the build's bin folder");
  return dir;
}

// Where screenshots go: RXWI_E2E_SCREENSHOTS when given (docs/ to refresh the README's), else
// the build tree's folder that the CTest registration names.
export function screenshotDir() {
  const dir =
    process.env.RXWI_E2E_SCREENSHOTS || process.env.RXWI_E2E_OUTPUT || path.join(os.tmpdir(), "rxwi-e2e-screenshots");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `rxwi-e2e-${prefix}-`));
}

export function removeDir(dir) {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}

// A demo Remontix folder with rmntx.mdb.
export function makeDemoFolder() {
  const folder = tempDir("remontix");
  execFileSync(path.join(binDir(), "rxwi_make_demo"), [folder], { stdio: "pipe" });
  return folder;
}

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve, reject) => {
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", resolve);
  });
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// Starts `program` (rxwi or rxwi_webmode2) headless from a program folder of its own, with the
// TLS libraries beside it and rxwi.ini naming the Remontix folder. Resolves once the log says
// the server started.
export async function startServer({ program, remontixFolder }) {
  const programFolder = tempDir("program");
  for (const file of [program, "libssl.so.3", "libcrypto.so.3"]) {
    fs.copyFileSync(path.join(binDir(), file), path.join(programFolder, file));
  }
  fs.chmodSync(path.join(programFolder, program), 0o755);
  fs.writeFileSync(path.join(programFolder, "rxwi.ini"), `[RX]\nPath=${remontixFolder}\n`);

  const port = await freePort();
  const child = spawn(path.join(programFolder, program), ["--headless", "--port", String(port)], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  // A test run that dies halfway must not leave the server behind.
  const killOnExit = () => child.kill("SIGKILL");
  process.once("exit", killOnExit);
  let log = "";
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));

  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${program} did not start in time:\n${log}`)), 30000);
    const onData = (chunk) => {
      log += chunk;
      if (log.includes("Server started.")) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.setEncoding("utf8").on("data", onData);
    child.stderr.setEncoding("utf8").on("data", onData);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`${program} ended before it started serving (${code ?? signal}):\n${log}`));
    });
  });

  return {
    port,
    origin: `https://${SERVER_NAME}:${port}`,
    programFolder,
    log: () => log,
    // Ends the server the way a service manager does; resolves with its exit code.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 15000);
      const { code, signal } = await exited;
      clearTimeout(timer);
      process.off("exit", killOnExit);
      removeDir(programFolder);
      return code ?? signal;
    },
  };
}

// GET over TLS without checking the chain: how a user fetches the authority certificate once,
// before the device trusts it. Resolves with status, headers, body and the server's certificate.
export function fetchUntrusted(port, urlPath) {
  return new Promise((resolve, reject) => {
    const request = https.get(
      { host: "127.0.0.1", port, path: urlPath, servername: SERVER_NAME, rejectUnauthorized: false },
      (response) => {
        const peer = response.socket.getPeerCertificate();
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () =>
          resolve({
            status: response.statusCode,
            headers: response.headers,
            body: Buffer.concat(chunks),
            serverCertificate: new X509Certificate(peer.raw),
          }),
        );
      },
    );
    request.on("error", reject);
  });
}

// Launches headless Chromium with a home folder of its own whose NSS store trusts `caPem`
// (or nothing when caPem is null), `fakeCameras` fake cameras, and the server name mapped to
// loopback. Nothing is told to ignore certificate errors.
export async function launchBrowser({ caPem, fakeCameras = 1 }) {
  const home = tempDir("home");
  const nssdb = path.join(home, ".pki", "nssdb");
  fs.mkdirSync(nssdb, { recursive: true });
  execFileSync("certutil", ["-d", `sql:${nssdb}`, "-N", "--empty-password"], { stdio: "pipe" });
  if (caPem) {
    const caFile = path.join(home, "ca.crt");
    fs.writeFileSync(caFile, caPem);
    execFileSync("certutil", ["-d", `sql:${nssdb}`, "-A", "-t", "C,,", "-n", "rxwi", "-i", caFile], {
      stdio: "pipe",
    });
  }

  const args = [
    `--host-resolver-rules=MAP ${SERVER_NAME} 127.0.0.1`,
    fakeCameras > 1
      ? `--use-fake-device-for-media-stream=device-count=${fakeCameras}`
      : "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    // Off the network: nothing but the server under test.
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");

  // Playwright gives every launch a fresh --user-data-dir of its own.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args,
    env: { ...process.env, HOME: home },
  });
  return {
    browser,
    async close() {
      await browser.close();
      removeDir(home);
    },
  };
}

// Width and height from a JPEG's start-of-frame segment; throws when it is no baseline or
// progressive JPEG.
export function jpegSize(bytes) {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) throw new Error("no JPEG start-of-image marker");
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) throw new Error(`JPEG marker expected at ${at}`);
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    const length = bytes.readUInt16BE(at + 2);
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  throw new Error("no JPEG start-of-frame segment");
}

// The photo page as a technician uses it on a phone: Chromium with a fake camera, over TLS
// that Chromium trusts only because the server's authority certificate was imported.
import assert from "node:assert/strict";
import { X509Certificate } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import * as harness from "./harness.mjs";

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const FILE_SAVED = /^Ответ сервера: File (wi_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d \d{3}\.jpg) saved\.$/;

describe("photo page", () => {
  let remontix, server, caPem, browser, context, page;

  before(async () => {
    remontix = harness.makeDemoFolder();
    server = await harness.startServer({ program: "rxwi", remontixFolder: remontix });
  });

  after(async () => {
    await browser?.close();
    const exitCode = await server?.stop();
    harness.removeDir(remontix);
    if (server) assert.equal(exitCode, 0, "SIGTERM ends the server cleanly");
  });

  const origin = () => server.origin;
  const visible = (selector) => page.locator(selector).isVisible();

  async function find(number) {
    await page.fill("#inpFindRprN", number);
    await page.press("#inpFindRprN", "Enter");
  }

  // The camera view is on once the video plays a picture.
  async function waitForCamera(p = page) {
    await p.waitForFunction(() => {
      const video = document.getElementById("video");
      return video.videoWidth > 0 && video.width > 0 && video.style.display !== "none";
    });
  }

  // Accepts the next alert of `p` as it appears (an open alert blocks the page) and resolves
  // with its text.
  function nextAlert(p = page) {
    return new Promise((resolve) =>
      p.once("dialog", async (dialog) => {
        await dialog.accept();
        resolve(dialog.message());
      }),
    );
  }

  async function runningCameraId(p = page) {
    return p.evaluate(() => document.getElementById("video").srcObject?.getVideoTracks()[0].getSettings().deviceId);
  }

  function photoFolder(dvcId) {
    return path.join(remontix, "Files", "Rpr", String(dvcId));
  }

  test("the authority certificate downloads as a file, and the server's certificate chains to it", async () => {
    const download = await harness.fetchUntrusted(server.port, "/ca.crt");
    assert.equal(download.status, 200);
    assert.equal(download.headers["content-disposition"], 'attachment; filename="zeltasrv_CA.crt"');
    caPem = download.body.toString("utf8");
    assert.match(caPem, /^-----BEGIN CERTIFICATE-----\n/);
    const ca = new X509Certificate(caPem);
    assert.ok(download.serverCertificate.verify(ca.publicKey), "the server certificate is signed by /ca.crt");
    assert.equal(download.serverCertificate.checkHost(harness.SERVER_NAME), harness.SERVER_NAME);
  });

  test("Chromium without the authority certificate refuses the server", async () => {
    const untrusting = await harness.launchBrowser({ caPem: null });
    try {
      const p = await untrusting.browser.newPage();
      await assert.rejects(p.goto(`${origin()}/`), /ERR_CERT_AUTHORITY_INVALID/);
    } finally {
      await untrusting.close();
    }
  });

  test("with the certificate imported the page loads over trusted TLS and offers the certificate", async () => {
    assert.ok(caPem, "the certificate was downloaded");
    // Two cameras, so that the remembered camera is more than "the first one".
    browser = await harness.launchBrowser({ caPem, fakeCameras: 2 });
    context = await browser.browser.newContext(PHONE);
    page = await context.newPage();
    page.setDefaultTimeout(20000);

    const response = await page.goto(`${origin()}/`);
    assert.equal(response.status(), 200);
    const security = await response.securityDetails();
    assert.equal(security.issuer, harness.SERVER_NAME);
    assert.equal(await page.title(), "Remontix Web interface");

    // The page's own link to the certificate gives the same file as an attachment.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click('a[href="CA.crt"]')]);
    assert.equal(download.suggestedFilename(), "zeltasrv_CA.crt");
    assert.equal(fs.readFileSync(await download.path(), "utf8"), caPem);

    // Search view: the number field and its button, no camera.
    assert.ok(await visible("#inpFindRprN"));
    assert.ok(await visible("#btFindRpr"));
    assert.equal(await visible("#videoSource"), false);
    assert.equal(await visible("#lbRprNotFound"), false);
    await page.screenshot({ path: path.join(harness.screenshotDir(), "photo-page-search.png") });
  });

  test("a number that does not exist is reported and the page stays in search", async () => {
    await find("99999");
    await page.locator("#lbRprNotFound").waitFor({ state: "visible" });
    assert.equal(await page.textContent("#lbRprNotFound"), "Ремонт № 99999 не найден.");
    assert.equal(await page.locator("#lbRprNotFound b").count(), 1, "the message is bold");
    assert.ok(await visible("#inpFindRprN"));
    assert.equal(await visible("#videoSource"), false);
    assert.equal(await page.textContent("#lblCurrentRprN"), "");
  });

  test("the photo button sends nothing while no repair is found", async () => {
    const posts = [];
    const onRequest = (request) => request.method() === "POST" && posts.push(request.postData());
    page.on("request", onRequest);
    const imageBefore = await page.getAttribute("#imgGetFoto", "src");
    await page.click("#btGetFoto", { force: true });
    // Requests are reported in order: once this one is seen, a photo post would have been too.
    await Promise.all([
      page.waitForRequest((request) => request.url().endsWith("/after-the-click")),
      page.evaluate(() => fetch("after-the-click")),
    ]);
    page.off("request", onRequest);
    assert.deepEqual(posts, []);
    // (Compared as a flag: the images are long data URLs.)
    assert.ok((await page.getAttribute("#imgGetFoto", "src")) === imageBefore, "the button image stays");
    assert.equal(fs.existsSync(path.join(remontix, "Files")), false);
  });

  test("a demo number switches to the camera view with the number and the cameras", async () => {
    await find("57");
    await waitForCamera();
    assert.equal(await page.textContent("#lblCurrentRprN"), "№ 57");
    assert.equal(await page.textContent("#lblCurrentRprN b"), "57");
    assert.equal(await visible("#lbRprNotFound"), false);
    assert.equal(await visible("#inpFindRprN"), false);
    assert.equal(await visible("#btFindRpr"), false);
    assert.ok(await visible("#btNewFindRpr"));
    assert.ok(await visible("#videoSource"));
    const cameras = await page.$$eval("#videoSource option", (options) => options.map((o) => o.value));
    assert.equal(cameras.length, 2);
    assert.equal(await runningCameraId(), cameras[0]);
    // The page asks for 1280×1024, which the fake camera delivers.
    const size = await page.evaluate(() => [video.videoWidth, video.videoHeight]);
    assert.deepEqual(size, [1280, 1024]);
    assert.ok(await page.isEnabled("#btGetFoto"));
    await page.screenshot({ path: path.join(harness.screenshotDir(), "photo-page-camera.png") });
  });

  test("btGetFoto stores the camera picture as a JPEG in the job's folder and shows the answer", async () => {
    const readyImage = await page.getAttribute("#imgGetFoto", "src");
    const alert = nextAlert();
    const [request] = await Promise.all([page.waitForRequest((r) => r.method() === "POST"), page.click("#btGetFoto")]);
    const message = await alert;

    const [idLine, imageLine] = request.postData().split("\n");
    assert.equal(idLine, "RprID=1", "number 57 is DvcID 1");
    const prefix = "IMAGE DATA:data:image/jpeg;base64,";
    assert.ok(imageLine.startsWith(prefix));

    const saved = FILE_SAVED.exec(message);
    assert.ok(saved, `alert was: ${message}`);
    // The file is the only one in the job's folder: no temporary file stays behind.
    assert.deepEqual(fs.readdirSync(photoFolder(1)), [saved[1]]);
    const jpeg = fs.readFileSync(path.join(photoFolder(1), saved[1]));
    assert.deepEqual(jpeg, Buffer.from(imageLine.slice(prefix.length), "base64"));
    const videoSize = await page.evaluate(() => ({ width: video.videoWidth, height: video.videoHeight }));
    assert.deepEqual(harness.jpegSize(jpeg), videoSize);

    // Busy while sending, ready again afterwards.
    await page.waitForFunction((ready) => document.getElementById("imgGetFoto").src === ready, readyImage);
  });

  test("btNewFindRpr returns to the search", async () => {
    await page.click("#btNewFindRpr");
    await page.locator("#inpFindRprN").waitFor({ state: "visible" });
    assert.ok(await visible("#btFindRpr"));
    assert.ok(await visible("#lbFindRprN"));
    assert.equal(await visible("#videoSource"), false);
    assert.equal(await visible("#btNewFindRpr"), false);
    assert.equal(await visible("#video"), false);
    assert.equal(await page.textContent("#lblCurrentRprN"), "");
    assert.equal(await page.isEnabled("#btGetFoto"), false);
    assert.equal(await runningCameraId(), undefined, "the camera is stopped");
  });

  test("the chosen camera is remembered for 30 days in CamIndex and chosen again on the next visit", async () => {
    await find("57");
    await waitForCamera();
    await page.selectOption("#videoSource", { index: 1 });
    const second = await page.$eval("#videoSource", (select) => select.options[1].value);
    await page.waitForFunction((id) => {
      const track = document.getElementById("video").srcObject?.getVideoTracks()[0];
      return track?.getSettings().deviceId === id;
    }, second);

    const cookie = (await context.cookies()).find((c) => c.name === "CamIndex");
    assert.equal(cookie?.value, "1");
    assert.equal(cookie.domain.replace(/^\./, ""), harness.SERVER_NAME);
    assert.equal(cookie.sameSite, "Lax");
    const thirtyDays = Date.now() / 1000 + 2592000;
    assert.ok(Math.abs(cookie.expires - thirtyDays) < 120, `expires ${cookie.expires}`);

    // Next visit: the remembered camera; a remembered camera that is gone gives the first one.
    const cases = [
      { stored: null, selected: 1 },
      { stored: "5", selected: 0 },
    ];
    for (const { stored, selected } of cases) {
      if (stored !== null) {
        await context.addCookies([{ ...cookie, value: stored }]);
      }
      const visit = await context.newPage();
      await visit.goto(`${origin()}/`);
      await visit.fill("#inpFindRprN", "57");
      await visit.press("#inpFindRprN", "Enter");
      await waitForCamera(visit);
      const chosen = await visit.$eval("#videoSource", (select) => [select.selectedIndex, select.value]);
      assert.equal(chosen[0], selected, `CamIndex ${stored ?? "1"}`);
      assert.equal(await runningCameraId(visit), chosen[1], "the selected camera is the one running");
      await visit.close();
    }
  });

  test("answers other than 200 are shown as errors", async () => {
    const visit = await context.newPage();
    await visit.goto(`${origin()}/`);
    await visit.fill("#inpFindRprN", "57");
    await visit.press("#inpFindRprN", "Enter");
    await waitForCamera(visit);

    await visit.route(`${origin()}/`, (route) =>
      route.request().method() === "POST" ? route.fulfill({ status: 500, body: "" }) : route.continue(),
    );
    const alert = nextAlert(visit);
    await visit.click("#btGetFoto");
    assert.equal(await alert, "Ошибка соединения с сервером: 500 - Internal Server Error");

    await visit.click("#btNewFindRpr");
    await visit.fill("#inpFindRprN", "57");
    await visit.press("#inpFindRprN", "Enter");
    await visit.locator("#lbRprNotFound").waitFor({ state: "visible" });
    assert.equal(await visit.textContent("#lbRprNotFound"), "Ошибка: 500 - Internal Server Error");
    assert.ok(await visit.locator("#inpFindRprN").isVisible(), "the page stays in search");
    assert.equal(await visit.locator("#videoSource").isVisible(), false);
    await visit.close();
  });
});

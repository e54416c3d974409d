// The staff pages as a staff member uses them: the login page at "/" of a server built with
// the login start page, the repair list behind it, and logout.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import * as harness from "./harness.mjs";

const VERSION = process.env.RXWI_VERSION;
const DESKTOP = { viewport: { width: 1024, height: 640 } };
const DEMO_JOBS = 306;

describe("staff pages", () => {
  let remontix, server, browser, context, page;

  before(async () => {
    assert.ok(VERSION, "RXWI_VERSION must give the program's version");
    remontix = harness.makeDemoFolder();
    server = await harness.startServer({ program: "rxwi_webmode2", remontixFolder: remontix });
    const ca = await harness.fetchUntrusted(server.port, "/ca.crt");
    browser = await harness.launchBrowser({ caPem: ca.body.toString("utf8") });
    context = await browser.browser.newContext(DESKTOP);
    page = await context.newPage();
    page.setDefaultTimeout(20000);
  });

  after(async () => {
    await browser?.close();
    const exitCode = await server?.stop();
    harness.removeDir(remontix);
    if (server) assert.equal(exitCode, 0, "SIGTERM ends the server cleanly");
  });

  async function logIn(user, password) {
    await page.selectOption("#edUsr", { label: user });
    await page.fill("#edPwd", password);
    await Promise.all([page.waitForNavigation(), page.click("#btLogin")]);
  }

  // The login error is the red text under the password.
  async function errorText() {
    return (await page.textContent("form[name=frmLogin] font[color=red]")).trim();
  }

  async function sessionCookie() {
    return (await context.cookies()).find((c) => c.name === "SessionID")?.value;
  }

  test("the login page lists the enabled users", async () => {
    const response = await page.goto(`${server.origin}/`);
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), "Remontix");
    const users = await page.$$eval("#edUsr option", (options) => options.map((o) => o.textContent));
    // Sorted by name as the database sorts; the disabled Петров is left out; markup in a name
    // is shown as text.
    assert.deepEqual(users, ["<Мастер & Co>", "admin", "Иванов"]);
    assert.equal(await errorText(), "", "no error before a login");
    await page.screenshot({ path: path.join(harness.screenshotDir(), "login-page.png") });
  });

  test("a wrong password shows the error and opens no session", async () => {
    await logIn("Иванов", "p&ss=2");
    assert.equal(new URL(page.url()).pathname, "/");
    assert.equal(await errorText(), "Incorrect login or password.");
    assert.equal(await sessionCookie(), "0");
    assert.ok(await page.locator("#btLogin").isVisible(), "still the login page");
  });

  const users = [
    // The password's "&" and "=" must reach the server inside the form field.
    { user: "Иванов", password: "p&ss=1" },
    { user: "<Мастер & Co>", password: "m" },
  ];
  for (const { user, password } of users) {
    test(`${user} logs in, sees the repair list, and logs out`, async () => {
      await page.goto(`${server.origin}/`);
      await logIn(user, password);
      assert.equal(new URL(page.url()).pathname, "/rpr_lst.htm");
      assert.match(await sessionCookie(), /^[0-9A-F]{16}$/);

      const tables = page.locator("form[name=frmRprLst] table");
      const header = (await tables.first().textContent()).replace(/\s+/g, " ");
      assert.ok(header.includes(`Web интерфейс v.${VERSION}`), `the header shows the version: ${header}`);
      assert.ok(header.includes(user), `the header names ${user}: ${header}`);
      const rows = tables.nth(1).locator("tr");
      assert.equal(await rows.count(), 1 + DEMO_JOBS, "a head row and every demo job");
      const columns = await rows.first().locator("td, th").allTextContents();
      assert.deepEqual(columns.map((c) => c.trim()), [
        "№", "Тип", "Производитель", "Заявленные неисправности", "Выявленные неисправности", "Статус",
      ]);
      assert.match(await rows.nth(1).locator("a").getAttribute("href"), /^rpr_dtls\.htm\?RprID=\d+$/);
      if (user === users[0].user) {
        await page.screenshot({ path: path.join(harness.screenshotDir(), "repair-list.png") });
      }

      await Promise.all([page.waitForNavigation(), page.click("#btLogout")]);
      assert.equal(new URL(page.url()).pathname, "/");
      assert.ok(await page.locator("#btLogin").isVisible(), "back on the login page");
      // The old session is gone: the list sends the browser back to the login page.
      await page.goto(`${server.origin}/rpr_lst.htm`);
      assert.equal(new URL(page.url()).pathname, "/");
      assert.ok(await page.locator("#btLogin").isVisible());
    });
  }
});

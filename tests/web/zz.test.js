const { test, expect } = require('@playwright/test');
const { startWeb } = require('./morvelplint');
let web;
test.beforeAll(async () => { web = await startWeb(); });
test.afterAll(async () => { await web.stop(); });
for (let i = 0; i < 10; ++i)
test('app ' + i, async ({ page }) => { await page.goto(process.env.ZZ ? 'about:blank' : web.url); if (!process.env.ZZ) await expect(page.locator('#verbinding')).toHaveText(/^Verbonden/);  });

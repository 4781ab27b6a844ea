// node axe-check.mjs PAGE...
//
// Opens each page in Debian's chromium (CHROMIUM, else "chromium" on the
// PATH), headless, in a light and a dark colour scheme, runs axe-core in it
// and prints every violation with the elements it found. Exit status: 0 no
// violation, 1 violations, 2 the check could not run.

import { createRequire } from 'node:module';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const axeSource = require.resolve('axe-core/axe.min.js');

const pages = process.argv.slice(2);
if (pages.length === 0) {
    console.error('usage: node axe-check.mjs PAGE...');
    process.exit(2);
}

// playwright-core wants the browser's full path.
function onPath(name) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
        try {
            accessSync(join(dir, name), constants.X_OK);
            return join(dir, name);
        } catch {
            // not in this folder
        }
    }
    return name;
}

const profile = mkdtempSync(join(tmpdir(), 'qav-axe-'));
let violations = 0;
let context;
try {
    context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.CHROMIUM || onPath('chromium'),
        headless: true,
        // The sandbox needs a user of its own; as root chromium refuses it.
        chromiumSandbox: process.getuid() !== 0,
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    const page = await context.newPage();
    for (const file of pages) {
        for (const colorScheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme });
            await page.goto(pathToFileURL(resolve(file)).href);
            await page.addScriptTag({ path: axeSource });
            const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
            for (const v of results.violations) {
                ++violations;
                console.log(`${file} (${colorScheme}): ${v.id} (${v.impact}): ${v.help}`);
                for (const node of v.nodes)
                    console.log(`    ${node.target.join(' ')}: ${node.failureSummary.replace(/\n/g, ' ')}`);
            }
            console.log(`${file} (${colorScheme}): ${results.violations.length} violation(s), `
                        + `${results.passes.length} rule(s) passed`);
        }
    }
} catch (error) {
    console.error(`axe-check: ${error.message}`);
    process.exitCode = 2;
} finally {
    if (context)
        await context.close();
    rmSync(profile, { recursive: true, force: true });
}
if (process.exitCode !== 2)
    process.exitCode = violations > 0 ? 1 : 0;
